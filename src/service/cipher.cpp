/*
 * Encrypts text to Base64 and back, in one call or piece by piece. On the way out bytes collect in
 * 16-byte blocks, pass the AES context and then the Base64 encoder; on the way in the Base64
 * decoder comes first and whole blocks are deciphered behind it. Each stage keeps its unfinished
 * remainder between calls (part of a block, one or two bytes, a few bits), so the cuts between
 * pieces leave no trace in the output. A stream takes its Append calls in order and then Finish;
 * after a false result the output is incomplete.
 */
#include "service/cipher.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>

#include "platform/aes_ecb.h"

namespace ravonde {
namespace {

constexpr size_t kBlockSize = 16;
constexpr size_t kLineLength = 76;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each Base64 character, -1 for everything the decoder skips.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  // Value-initialising gives 0, which is the value of 'A', so the fill is what marks a character
  // as skipped.
  table.fill(-1);
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kDecodeTable = MakeDecodeTable();

// The streams hand the cipher at most this much at a time.
constexpr size_t kPiece = 1 << 20;

}  // namespace

StreamEncryptor::StreamEncryptor(std::string_view key, int keySize)
    : context_(std::make_unique<CipherContext>(key, keySize, true)) {}
StreamEncryptor::~StreamEncryptor() {
  WipeBytes(pending_.data(), pending_.size());
}

// Needs length to be a multiple of 16, since nothing here keeps a remainder. Length 0 skips the
// loop and succeeds without touching the context, which is why Append also looks at context_->ok.
// On failure the Base64 of earlier pieces stays in out.
bool StreamEncryptor::Encipher(const unsigned char* blocks, size_t length, std::string& out) {
  // Through a buffer of the piece's size, so that the Base64 is all that grows with the input.
  std::string enciphered;
  for (size_t done = 0; done < length;) {
    const size_t piece = std::min(kPiece, length - done);
    enciphered.clear();
    if (!context_->Update(blocks + done, piece, enciphered)) return false;
    base64_.Append(enciphered, out);
    done += piece;
  }
  WipeBytes(enciphered.data(), enciphered.size());
  return true;
}

bool StreamEncryptor::Append(std::string_view plain, std::string& out) {
  auto in = reinterpret_cast<const unsigned char*>(plain.data());
  size_t left = plain.size();
  if (pendingSize_ > 0) {
    const size_t take = std::min(left, kBlockSize - pendingSize_);
    std::copy_n(in, take, pending_.begin() + static_cast<ptrdiff_t>(pendingSize_));
    pendingSize_ += take;
    in += take;
    left -= take;
    if (pendingSize_ < kBlockSize) return context_->ok;
    pendingSize_ = 0;
    if (!Encipher(pending_.data(), kBlockSize, out)) return false;
  }
  const size_t whole = left / kBlockSize * kBlockSize;
  if (!Encipher(in, whole, out)) return false;
  pendingSize_ = left - whole;
  std::copy_n(in + whole, pendingSize_, pending_.begin());
  return context_->ok;
}

bool StreamEncryptor::Finish(std::string& out) {
  // pendingSize_ is below 16 here, so the padding is 1 to 16 bytes: 5 pending bytes get eleven
  // bytes of value 11, and an empty remainder gets a whole block of value 16.
  const size_t padding = kBlockSize - pendingSize_;
  std::fill(pending_.begin() + static_cast<ptrdiff_t>(pendingSize_), pending_.end(),
            static_cast<unsigned char>(padding));
  pendingSize_ = 0;
  if (!Encipher(pending_.data(), kBlockSize, out) || !context_->Final()) return false;
  base64_.Finish(out);
  return true;
}

StreamDecryptor::StreamDecryptor(std::string_view key, int keySize)
    : context_(std::make_unique<CipherContext>(key, keySize, false)) {}
StreamDecryptor::~StreamDecryptor() = default;

bool StreamDecryptor::Append(std::string_view text, std::string& out) {
  base64_.Append(text, decoded_);
  // Up to 15 bytes stay in decoded_ for the next call: 37 decoded bytes give 32 to decipher and
  // leave 5, which Finish refuses if nothing follows.
  const size_t whole = decoded_.size() / kBlockSize * kBlockSize;
  if (!context_->Update(reinterpret_cast<const unsigned char*>(decoded_.data()), whole, out)) {
    return false;
  }
  decoded_.erase(0, whole);
  return true;
}

bool StreamDecryptor::Finish() {
  return decoded_.empty() && context_->Final();
}

std::string EncryptText(std::string_view plain, std::string_view key, int keySize) {
  StreamEncryptor encryptor(key, keySize);
  std::string out;
  out.reserve((plain.size() / 3 + 7) * 4 * 78 / 76);
  if (!encryptor.Append(plain, out) || !encryptor.Finish(out)) return {};
  return out;
}

std::optional<std::string> DecryptText(std::string_view cipher, std::string_view key, int keySize) {
  StreamDecryptor decryptor(key, keySize);
  std::string out;
  if (!decryptor.Append(cipher, out) || !decryptor.Finish()) return std::nullopt;
  return out;
}

void Base64Encoder::Put(const char (&group)[4], std::string& out) {
  out.append(group, 4);
  lineFill_ += 4;
  // Groups are 4 characters and 76 is a multiple of 4, so the fill meets the limit exactly after
  // 19 groups and cannot step over it.
  if (lineFill_ == kLineLength) {
    out.append("\r\n");
    lineFill_ = 0;
  }
}

namespace {

inline void EncodeGroup(const unsigned char* in, char* to) {
  // "Man" is 4D 61 6E: the 24 bits split into 19, 22, 5 and 46, which gives "TWFu". The first
  // index needs no mask because nothing lies above bit 23.
  const uint32_t group = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
  to[0] = kAlphabet[group >> 18];
  to[1] = kAlphabet[(group >> 12) & 63];
  to[2] = kAlphabet[(group >> 6) & 63];
  to[3] = kAlphabet[group & 63];
}

// Input bytes of one full line.
constexpr size_t kLineBytes = kLineLength / 4 * 3;

}  // namespace

void Base64Encoder::Append(std::string_view bytes, std::string& out) {
  auto in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t left = bytes.size();
  char group[4];
  if (carried_ > 0) {
    unsigned char three[3] = {carry_[0], carry_[1], 0};
    while (carried_ < 3 && left > 0) {
      three[carried_++] = *in++;
      --left;
    }
    if (carried_ < 3) {
      std::copy_n(three, carried_, carry_);
      return;
    }
    carried_ = 0;
    EncodeGroup(three, group);
    Put(group, out);
  }
  // Fills up a line begun earlier, so that the bulk copy below starts at column 0 and can leave
  // lineFill_ at 0 after its whole lines.
  for (; left >= 3 && lineFill_ != 0; in += 3, left -= 3) {
    EncodeGroup(in, group);
    Put(group, out);
  }
  // Whole lines straight into the output.
  if (const size_t lines = left / kLineBytes; lines > 0) {
    const size_t old = out.size();
    // Each line takes 57 bytes and gives 78 characters: 200 bytes make 3 lines (234 characters)
    // and leave 29, that is nine groups and 2 carried bytes.
    out.resize(old + lines * (kLineLength + 2));
    char* to = out.data() + old;
    for (size_t line = 0; line < lines; ++line) {
      for (size_t k = 0; k < kLineBytes; k += 3, to += 4) EncodeGroup(in + k, to);
      *to++ = '\r';
      *to++ = '\n';
      in += kLineBytes;
    }
    left -= lines * kLineBytes;
  }
  for (; left >= 3; in += 3, left -= 3) {
    EncodeGroup(in, group);
    Put(group, out);
  }
  std::copy_n(in, left, carry_);
  carried_ = left;
}

void Base64Encoder::Finish(std::string& out) {
  if (carried_ > 0) {
    // One carried byte gives two characters and "==", two give three and "=": "M" (4D) becomes 19
    // and 16, "TQ==".
    uint32_t bits = uint32_t{carry_[0]} << 16;
    if (carried_ == 2) bits |= uint32_t{carry_[1]} << 8;
    const char group[4] = {kAlphabet[bits >> 18], kAlphabet[(bits >> 12) & 63],
                           carried_ == 2 ? kAlphabet[(bits >> 6) & 63] : '=', '='};
    Put(group, out);
  }
  carried_ = 0;
  lineFill_ = 0;
}

void Base64Decoder::Append(std::string_view text, std::string& out) {
  const size_t old = out.size();
  // An upper bound, cut down at the end. Up to 6 bits may be held from the last call, so 3
  // characters can complete 24 bits; the extra 3 covers that.
  out.resize(old + text.size() / 4 * 3 + 3);
  char* to = out.data() + old;
  uint32_t bits = bits_;
  int bitCount = bitCount_;
  auto in = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = in + text.size();
  while (in < end) {
    // Four characters of the alphabet on a group boundary: three bytes at once.
    if (bitCount == 0 && end - in >= 4) {
      const int a = kDecodeTable[in[0]], b = kDecodeTable[in[1]], c = kDecodeTable[in[2]],
                d = kDecodeTable[in[3]];
      // A skipped character is -1 and makes the OR negative, so one test covers all four. The
      // short way also needs bitCount 0, as it ignores held bits.
      if ((a | b | c | d) >= 0) {
        const uint32_t group = static_cast<uint32_t>(a << 18 | b << 12 | c << 6 | d);
        *to++ = static_cast<char>(group >> 16);
        *to++ = static_cast<char>((group >> 8) & 0xFF);
        *to++ = static_cast<char>(group & 0xFF);
        in += 4;
        continue;
      }
    }
    const int value = kDecodeTable[*in++];
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      *to++ = static_cast<char>((bits >> bitCount) & 0xFF);
    }
  }
  bits_ = bits;
  bitCount_ = bitCount;
  out.resize(static_cast<size_t>(to - out.data()));
}

std::string Base64Encode(std::string_view bytes) {
  Base64Encoder encoder;
  std::string out;
  out.reserve((bytes.size() / 3 + 1) * 4 * 78 / 76 + 4);
  encoder.Append(bytes, out);
  encoder.Finish(out);
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  Base64Decoder().Append(text, out);
  return out;
}

}  // namespace ravonde
