// The service channel's cipher against `openssl enc` on the same 1 MiB: enciphering with Base64
// out, and deciphering the Base64 back. Our figure is the best of several runs in this process;
// openssl's is the best of several whole process runs, start-up included.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "service/cipher.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRepetitions = 9;
const std::string kKey = "BenchKey-16bytes";

double BestMilliseconds(const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < kRepetitions; ++i) {
    auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a program with the given arguments, standard input and output on files; false when it
// cannot be started or fails.
bool Run(std::vector<std::string> argv, const std::filesystem::path& in,
         const std::filesystem::path& out) {
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (!std::freopen(in.c_str(), "rb", stdin) || !std::freopen(out.c_str(), "wb", stdout))
      _exit(127);
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex;
}

}  // namespace

int main() {
  // Deterministic input: a fixed seed, JSON-like text mixed with arbitrary bytes.
  std::mt19937 random(20240611);
  std::string plain(1 << 20, '\0');
  for (char& c : plain) c = static_cast<char>(random() & 0xFF);

  std::string cipher;
  double encrypt = BestMilliseconds([&] { cipher = ravonde::EncryptText(plain, kKey); });
  std::optional<std::string> deciphered;
  double decrypt = BestMilliseconds([&] { deciphered = ravonde::DecryptText(cipher, kKey); });
  if (!deciphered || deciphered->compare(0, plain.size(), plain) != 0) {
    std::fprintf(stderr, "cipher_bench: the round trip lost bytes\n");
    return 1;
  }

  auto dir =
      std::filesystem::temp_directory_path() / ("ravonde-cipher-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  WriteFile(dir / "plain.bin", plain);
  WriteFile(dir / "ours.b64", cipher);
  const std::string keyHex = Hex(kKey);
  bool ok = true;
  double opensslEncrypt = BestMilliseconds([&] {
    ok &= Run({"openssl", "enc", "-aes-128-ecb", "-nosalt", "-K", keyHex, "-a"}, dir / "plain.bin",
              dir / "theirs.b64");
  });
  double opensslDecrypt = BestMilliseconds([&] {
    ok &= Run({"openssl", "enc", "-d", "-aes-128-ecb", "-nosalt", "-K", keyHex, "-a"},
              dir / "theirs.b64", dir / "theirs.bin");
  });
  std::filesystem::remove_all(dir);

  std::printf("input: %zu bytes, %d runs each, best time\n", plain.size(), kRepetitions);
  std::printf("EncryptText                  %8.2f ms\n", encrypt);
  std::printf("DecryptText                  %8.2f ms\n", decrypt);
  if (!ok) {
    std::printf("openssl enc: could not run (is openssl installed?)\n");
    return 0;
  }
  std::printf("openssl enc -aes-128-ecb -a  %8.2f ms (whole process)\n", opensslEncrypt);
  std::printf("openssl enc -d ... -a        %8.2f ms (whole process)\n", opensslDecrypt);
  std::printf("ratio ours/openssl: encrypt %.2f, decrypt %.2f, both %.2f\n",
              encrypt / opensslEncrypt, decrypt / opensslDecrypt,
              (encrypt + decrypt) / (opensslEncrypt + opensslDecrypt));
  return 0;
}
