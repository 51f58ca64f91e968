/*
 * Checks the AES text cipher and its Base64 form from three sides: fixed vectors, the output of
 * the openssl command, and round trips. The small helpers at the top build the inputs and the
 * expected bytes. Decryption hands back the padding along with the text, so expectations go
 * through Padded rather than the bare plain text. The stream tests at the end take the whole-text
 * functions as their reference.
 */
#include "service/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/server_child.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

// Takes two digits per step, so "7f" becomes the byte 127. A lone last digit is dropped, and
// std::stoi throws on a pair that does not start with a hex digit.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

std::string ToHex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // The loop variable must be unsigned: a negative char shifted right would index before kHex.
  // 0xAB gives 10 and 11, hence "ab".
  for (unsigned char c : bytes) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 15]);
  }
  return hex;
}

// Bytes 0, 1, 2, ... as key or plain text of known-answer vectors.
std::string Counting(size_t length, unsigned start = 0) {
  std::string bytes;
  // Values wrap after 255: with start 7, index 249 gives 256, which is stored as 0.
  for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<char>((start + i) & 0xFF));
  return bytes;
}

// Appends n bytes of value n, with n from 1 to 16. Eight bytes gain eight bytes of 8; an empty
// text or a whole block gains a full block of sixteen 16s.
std::string Padded(std::string plain) {
  size_t n = 16 - plain.size() % 16;
  plain.append(n, static_cast<char>(n));
  return plain;
}

// Runs a shell command and returns its standard output; the exit status goes to `status`.
// What "openssl enc" with these arguments writes for the file; status 0 when it ran well.
std::string OpensslEnc(const std::string& arguments, const std::filesystem::path& file,
                       int& status) {
  const std::filesystem::path out = file.parent_path() / "openssl.out";
  // The word "sh" fills $0, so the two paths arrive as $1 and $2 and need no escaping. The
  // arguments are pasted into the command itself, because the shell has to split them into words.
  status = testing::RunProgram({"/bin/sh", "-c", "openssl enc " + arguments + " -in \"$1\" >\"$2\"",
                                "sh", testing::NativePath(file), testing::NativePath(out)});
  return testing::ReadFileBytes(out);
}

TEST(Cipher, MatchesAesKnownAnswers) {
  const std::string plain = FromHex("00112233445566778899aabbccddeeff");
  struct Case {
    int keySize;
    size_t keyLength;
    const char* cipher;
  } cases[] = {
      {0, 16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {1, 24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {2, 32, "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keySize);
    std::string key = Counting(c.keyLength);
    // A whole block still gets a block of padding behind it.
    std::string cipher = Base64Decode(EncryptText(plain, key, c.keySize));
    ASSERT_EQ(cipher.size(), 32u);
    // Only the first block has a known answer; the second is the enciphered padding.
    EXPECT_EQ(ToHex(cipher.substr(0, 16)), c.cipher);

    // This single block carries no padding, yet deciphering must succeed and return all 16 bytes,
    // since padding is neither checked nor removed.
    auto deciphered = DecryptText(Base64Encode(FromHex(c.cipher)), key, c.keySize);
    ASSERT_TRUE(deciphered.has_value());
    EXPECT_EQ(ToHex(*deciphered), ToHex(plain));
  }
}

TEST(Cipher, AgreesWithOpensslCommand) {
  testing::TempDir dir;
  const std::string key = "RavondeTestKey-0123456789-abcdefghij";  // cut to each key size
  struct Cipher {
    int keySize;
    size_t keyLength;
    const char* name;
  } ciphers[] = {{0, 16, "aes-128-ecb"}, {1, 24, "aes-192-ecb"}, {2, 32, "aes-256-ecb"}};
  for (const Cipher& cipher : ciphers) {
    // Lengths on both sides of a block edge: 15 bytes fill one block with padding, while 16 and 17
    // both need two.
    for (size_t length : {0, 1, 15, 16, 17, 57, 1000}) {
      SCOPED_TRACE(std::string(cipher.name) + " " + std::to_string(length));
      std::string plain = Counting(length, 7);
      auto file = dir.path() / "plain.bin";
      testing::WriteFileBytes(file, plain);
      int status = 0;
      std::string theirs = OpensslEnc(std::string("-") + cipher.name + " -nosalt -K " +
                                          ToHex(key.substr(0, cipher.keyLength)) + " -a",
                                      file, status);
      ASSERT_EQ(status, 0) << "the openssl command failed";

      std::string ours = EncryptText(plain, key, cipher.keySize);
      // Decoded bytes are compared because the two texts break their lines at different places.
      EXPECT_EQ(ToHex(Base64Decode(ours)), ToHex(Base64Decode(theirs)));
      // openssl writes lines of 64 characters with LF; the padding stays in what we decipher.
      auto deciphered = DecryptText(theirs, key, cipher.keySize);
      ASSERT_TRUE(deciphered.has_value());
      EXPECT_EQ(ToHex(*deciphered), ToHex(Padded(plain)));
    }
  }
}

TEST(Cipher, ShortKeyIsZeroFilledAndLongKeyCut) {
  const std::string plain = "{\"id\":1}";
  // 36 characters, longer than the largest key of 32, so each key size has something to cut.
  const std::string key = "0123456789abcdefghijklmnopqrstuvwxyz";
  // The first element fixes the type of the list, which the other braced pairs then take.
  for (auto [keySize, length] : {std::pair{0, 16u}, {1, 24u}, {2, 32u}}) {
    SCOPED_TRACE(keySize);
    std::string exact = key.substr(0, length);
    EXPECT_EQ(EncryptText(plain, key, keySize), EncryptText(plain, exact, keySize));
    // One character less must change the result, which shows that the last key byte is used and
    // not cut off as well.
    EXPECT_NE(EncryptText(plain, key, keySize),
              EncryptText(plain, key.substr(0, length - 1), keySize));
    std::string shortKey = "abc";
    EXPECT_EQ(EncryptText(plain, shortKey, keySize),
              EncryptText(plain, shortKey + std::string(length - 3, '\0'), keySize));
  }
}

TEST(Base64, EncodesAndDecodesRfcVectors) {
  struct Case {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"},
               {"\xff\xfe\xfd", "//79"}};
  // The rows cover all three remainders: one byte left over gives "==", two give "=", none gives
  // no padding. The last row has bytes above 127 and the character "/".
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(c.text), c.bytes);
  }
}

// Where the line breaks go for request bodies of each size.
TEST(Base64, BreaksLinesAfterEvery76Characters) {
  // Row three traced: 48 bytes pad to 64, which make 22 groups of three or fewer, so 88 characters
  // with a break at 76. In row four the 152 characters fill two lines, and the second break sits
  // at 76 + 2 + 76 = 154, at the very end.
  struct Case {
    size_t plainLength;
    size_t cipherLength;
    size_t characters;           // without line breaks
    std::vector<size_t> breaks;  // offsets of CR LF in the text
  } cases[] = {
      {16, 32, 44, {}},
      {32, 48, 64, {}},
      {48, 64, 88, {76}},
      {96, 112, 152, {76, 154}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plainLength);
    std::string text = EncryptText(Counting(c.plainLength), "key");
    EXPECT_EQ(Base64Decode(text).size(), c.cipherLength);
    EXPECT_EQ(text.size(), c.characters + 2 * c.breaks.size());
    std::vector<size_t> breaks;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
      breaks.push_back(at);
    }
    EXPECT_EQ(breaks, c.breaks);
    // Counting each character alone catches a stray CR or LF that the search for pairs would miss.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::ssize(c.breaks));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), std::ssize(c.breaks));
  }
  // 32 cipher bytes end in exactly one "=".
  std::string body = EncryptText(Counting(16), "key");
  ASSERT_EQ(body.size(), 44u);
  EXPECT_EQ(body[43], '=');
  EXPECT_NE(body[42], '=');
  // A last line of exactly 76 characters is followed by CR LF too.
  std::string full = Base64Encode(Counting(57));
  EXPECT_EQ(full.size(), 78u);
  EXPECT_EQ(full.substr(76), "\r\n");
  // A long text: every line but a shorter last one has 76 characters.
  std::string text = Base64Encode(Counting(5000));
  size_t lines = 0;
  // Each step covers 76 characters and CR LF. 5000 bytes give 6668 characters, so 87 full lines
  // and a last one of 56.
  for (size_t start = 0; start < text.size(); start += 78, ++lines) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      EXPECT_LT(text.size() - start, 76u);
      EXPECT_EQ(text.find_first_of("\r\n", start), std::string::npos);
      break;
    }
    ASSERT_EQ(end - start, 76u) << "line " << lines;
  }
  // The break skips the increment, so the short last line is not counted.
  EXPECT_EQ(lines, 6668u / 76);
}

TEST(Cipher, IgnoresBlanksAndLineBreaksInsideTheReply) {
  const std::string plain = "{\"result\":true,\"message\":\"ok\"}";
  std::string reply = EncryptText(std::string(80, 'x') + plain, "secret");
  ASSERT_NE(reply.find("\r\n"), std::string::npos);
  std::string loose;
  for (size_t i = 0; i < reply.size(); ++i) {
    loose += reply[i];
    // Steps of 5 and 17 do not match the groups of four, so the blanks fall inside groups too.
    if (i % 5 == 0) loose += " ";
    if (i % 17 == 0) loose += "\r\n\t";
  }
  EXPECT_EQ(DecryptText(loose, "secret"), DecryptText(reply, "secret"));
  // Two failed results would compare equal above; this line pins the actual text.
  EXPECT_EQ(DecryptText(loose, "secret"), Padded(std::string(80, 'x') + plain));
}

TEST(Cipher, DecryptFailsOnlyForPartialBlocks) {
  // 20 bytes after decoding.
  auto partial = DecryptText(Base64Encode(Counting(20)), "secret");
  EXPECT_FALSE(partial.has_value());
  EXPECT_STREQ(kInvalidBufferSize, "Invalid buffer size for decryption");
  EXPECT_FALSE(DecryptText(Base64Encode(Counting(17)), "secret").has_value());

  // None of these decodes to a byte. Zero bytes are zero whole blocks, so the result is an empty
  // text and not a failure.
  for (const char* empty : {"", "\r\n", "  ==  ", "!!**"}) {
    auto result = DecryptText(empty, "secret");
    ASSERT_TRUE(result.has_value()) << empty;
    EXPECT_EQ(*result, "");
  }
  // Whole blocks decipher even under the wrong key; the caller finds no JSON in them.
  auto wrongKey = DecryptText(EncryptText("{}", "secret"), "other");
  ASSERT_TRUE(wrongKey.has_value());
  EXPECT_EQ(wrongKey->size(), 16u);
  EXPECT_NE(*wrongKey, Padded("{}"));
}

// The streams against the whole-text functions, for pieces that cut blocks, Base64 groups and
// lines anywhere.
TEST(CipherStream, PiecesOfAnySizeGiveTheWholeTextsOutput) {
  // Sizes around the 16-byte block and around 57, the number of bytes that fills one Base64 line.
  const size_t pieceSizes[] = {1, 2, 3, 5, 15, 16, 17, 56, 57, 58, 4096};
  for (size_t length : {0, 1, 15, 16, 17, 56, 57, 58, 100, 1000}) {
    const std::string plain = Counting(length, 7);
    const std::string whole = EncryptText(plain, "stream-key");
    for (size_t piece : pieceSizes) {
      SCOPED_TRACE(std::to_string(length) + " bytes in pieces of " + std::to_string(piece));
      // The objects carry leftover bytes from one call to the next, so each piece size starts with
      // new ones.
      StreamEncryptor encryptor("stream-key");
      Base64Encoder encoder;
      std::string enciphered, encoded;
      for (size_t at = 0; at < plain.size(); at += piece) {
        ASSERT_TRUE(encryptor.Append(std::string_view(plain).substr(at, piece), enciphered));
        encoder.Append(std::string_view(plain).substr(at, piece), encoded);
      }
      // For length 0 no Append runs at all, and Finish alone must produce the block of padding.
      ASSERT_TRUE(encryptor.Finish(enciphered));
      encoder.Finish(encoded);
      EXPECT_EQ(enciphered, whole);
      EXPECT_EQ(encoded, Base64Encode(plain));

      StreamDecryptor decryptor("stream-key");
      std::string deciphered;
      for (size_t at = 0; at < whole.size(); at += piece) {
        ASSERT_TRUE(decryptor.Append(std::string_view(whole).substr(at, piece), deciphered));
      }
      EXPECT_TRUE(decryptor.Finish());
      EXPECT_EQ(deciphered, Padded(plain));
    }
  }
  // A partial block fails at the end, however the text came.
  const std::string partial = Base64Encode(Counting(20));
  StreamDecryptor decryptor("stream-key");
  std::string out;
  // Each Append succeeds even though 20 bytes leave 4 over, because more text could still complete
  // the block. Only Finish can tell that it did not.
  for (char c : partial) ASSERT_TRUE(decryptor.Append(std::string(1, c), out));
  EXPECT_FALSE(decryptor.Finish());
}

}  // namespace
}  // namespace ravonde
