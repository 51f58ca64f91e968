// The service channel's cipher against OpenSSL's own calls in the same process, on the same bytes
// at three sizes: enciphering with Base64 out (OpenSSL: EVP AES-128-ECB with its padding, then
// EVP_EncodeBlock), and deciphering the Base64 back (EVP_DecodeBlock, then EVP without removing
// the padding, as ours keeps it). Outputs are compared, ours with its line breaks removed. Cold is
// the first run of each side, warm the median of the runs after it, the sides taking turns.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "service/cipher.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWarmRuns = 7;
const std::string kKey = "BenchKey-16bytes";

struct Timing {
  double cold = 0;
  std::vector<double> warm;
  double Median() {
    std::sort(warm.begin(), warm.end());
    return warm[warm.size() / 2];
  }
};

double Milliseconds(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs both sides once cold, then kWarmRuns times each, alternating.
void Race(const std::function<void()>& ours, const std::function<void()>& theirs, Timing& a,
          Timing& b) {
  a.cold = Milliseconds(ours);
  b.cold = Milliseconds(theirs);
  for (int i = 0; i < kWarmRuns; ++i) {
    a.warm.push_back(Milliseconds(ours));
    b.warm.push_back(Milliseconds(theirs));
  }
}

std::string Evp(const std::string& in, bool encrypt, bool padding) {
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(context, EVP_aes_128_ecb(), nullptr,
                    reinterpret_cast<const unsigned char*>(kKey.data()), nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(context, padding ? 1 : 0);
  std::string out(in.size() + 16, '\0');
  auto* to = reinterpret_cast<unsigned char*>(out.data());
  int written = 0, tail = 0;
  EVP_CipherUpdate(context, to, &written, reinterpret_cast<const unsigned char*>(in.data()),
                   static_cast<int>(in.size()));
  EVP_CipherFinal_ex(context, to + written, &tail);
  EVP_CIPHER_CTX_free(context);
  out.resize(static_cast<size_t>(written + tail));
  return out;
}

std::string OpensslEncrypt(const std::string& plain) {
  std::string cipher = Evp(plain, true, true);
  std::string text(4 * ((cipher.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                          reinterpret_cast<const unsigned char*>(cipher.data()),
                          static_cast<int>(cipher.size()));
  text.resize(static_cast<size_t>(n));
  return text;
}

std::string OpensslDecrypt(const std::string& text) {
  std::string cipher(text.size() / 4 * 3 + 3, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(cipher.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  // EVP_DecodeBlock counts the bytes of the "=" padding too.
  size_t size = static_cast<size_t>(n);
  for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) --size;
  cipher.resize(size);
  return Evp(cipher, false, false);
}

std::string WithoutLineBreaks(std::string text) {
  text.erase(
      std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
      text.end());
  return text;
}

void Row(const char* what, size_t mib, Timing& ours, Timing& theirs, bool same) {
  double oursWarm = ours.Median(), theirsWarm = theirs.Median();
  std::printf(
      "%-8s %4zu MiB  ours %8.2f / %8.2f ms  openssl %8.2f / %8.2f ms  ratio %5.2f / %5.2f"
      "  same output: %s\n",
      what, mib, ours.cold, oursWarm, theirs.cold, theirsWarm, ours.cold / theirs.cold,
      oursWarm / theirsWarm, same ? "yes" : "NO");
}

}  // namespace

int main() {
  std::printf("in-process, cold / warm (median of %d), ratios ours / openssl\n", kWarmRuns);
  std::mt19937 random(20240611);
  bool allSame = true;
  for (size_t mib : {1, 4, 16}) {
    std::string plain(mib << 20, '\0');
    for (char& c : plain) c = static_cast<char>(random() & 0xFF);
    // Not a whole number of blocks, so that the padding shows.
    plain.resize(plain.size() - 5);

    std::string ours, theirs;
    Timing oursEncrypt, theirsEncrypt;
    Race([&] { ours = ravonde::EncryptText(plain, kKey); }, [&] { theirs = OpensslEncrypt(plain); },
         oursEncrypt, theirsEncrypt);
    bool same = WithoutLineBreaks(ours) == theirs;
    Row("encrypt", mib, oursEncrypt, theirsEncrypt, same);
    allSame &= same;

    std::optional<std::string> oursPlain;
    std::string theirsPlain;
    Timing oursDecrypt, theirsDecrypt;
    Race([&] { oursPlain = ravonde::DecryptText(ours, kKey); },
         [&] { theirsPlain = OpensslDecrypt(theirs); }, oursDecrypt, theirsDecrypt);
    same =
        oursPlain && *oursPlain == theirsPlain && oursPlain->compare(0, plain.size(), plain) == 0;
    Row("decrypt", mib, oursDecrypt, theirsDecrypt, same);
    allSame &= same;
  }
  return allSame ? 0 : 1;
}
