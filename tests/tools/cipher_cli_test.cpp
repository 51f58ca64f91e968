/*
 * Runs encrypt, decrypt and json-normalize as separate programs and checks their exit status and
 * both output streams. The expected ciphertext comes from EncryptText and DecryptText, called in
 * the test with the same key, so the commands have to agree with the library byte for byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/run_cli.h"
#include "service/cipher.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

using namespace std::string_literals;

// Sets RAVONDE_CIPHER_KEY for the programs started while it lives.
class KeyInEnvironment {
 public:
  // The 1 replaces a value that is already set. The destructor unsets the variable and does not
  // bring an earlier value back.
  explicit KeyInEnvironment(const char* key) { setenv("RAVONDE_CIPHER_KEY", key, 1); }
  ~KeyInEnvironment() { unsetenv("RAVONDE_CIPHER_KEY"); }
};

TEST(CipherCommands, EncryptAndDecryptRawBytesAsTheChannelDoes) {
  // The s suffix keeps the NUL inside the text, and 0xFF is not valid UTF-8, so a text conversion
  // on the way would show.
  const std::string plain = "{\"nick\":\"淘宝\"}\0\xff"s + std::string(100, 'x');
  KeyInEnvironment key("env-key");

  CliResult encrypted = RunCli({"encrypt"}, plain);
  ASSERT_EQ(encrypted.status, 0) << encrypted.err;
  EXPECT_EQ(encrypted.out, EncryptText(plain, "env-key"));

  CliResult decrypted = RunCli({"decrypt"}, encrypted.out);
  ASSERT_EQ(decrypted.status, 0) << decrypted.err;
  EXPECT_EQ(decrypted.out, *DecryptText(encrypted.out, "env-key"));
  // The output still ends with the padding: the text has 119 bytes, so 9 more fill it up to 128.
  // Only the front is compared.
  EXPECT_EQ(decrypted.out.substr(0, plain.size()), plain);

  // A key file wins over the environment; its line break is no part of the key.
  TempDir dir;
  WriteFileBytes(dir.path() / "key", "file-key-0123456789abcdef-xyz\n");
  CliResult fromFile =
      RunCli({"encrypt", "--key-size", "2", "--key-file", (dir.path() / "key").string()}, plain);
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, EncryptText(plain, "file-key-0123456789abcdef-xyz", 2));
}

TEST(CipherCommands, RefuseBadInputAndKeysOnTheCommandLine) {
  // Has to run before the KeyInEnvironment below, which would supply the missing key.
  CliResult noKey = RunCli({"encrypt"}, "x");
  EXPECT_EQ(noKey.status, 2);
  EXPECT_NE(noKey.err.find("RAVONDE_CIPHER_KEY"), std::string::npos) << noKey.err;

  KeyInEnvironment key("env-key");
  EXPECT_EQ(RunCli({"encrypt", "--key", "visible"}, "x").status, 2);
  EXPECT_EQ(RunCli({"encrypt", "--key-size", "3"}, "x").status, 2);
  EXPECT_EQ(RunCli({"decrypt", "extra"}, "").status, 2);
  // The usage is right here and only reading the file fails, hence 1 and not 2.
  EXPECT_EQ(RunCli({"encrypt", "--key-file", "/nonexistent/key"}, "x").status, 1);

  // 20 bytes are one cipher block of 16 and 4 left over. The first block could be deciphered, but
  // nothing of it may reach standard output.
  CliResult partial = RunCli({"decrypt"}, Base64Encode(std::string(20, 'a')));
  EXPECT_EQ(partial.status, 1);
  EXPECT_NE(partial.err.find("Invalid buffer size for decryption"), std::string::npos)
      << partial.err;
  EXPECT_EQ(partial.out, "");
}

TEST(CipherCommands, JsonNormalizeWritesTheRequestForm) {
  CliResult r =
      RunCli({"json-normalize"},
             "\xEF\xBB\xBF{ \"nick\" : \"淘宝\\u0001\", \"url\":\"a/b\", \"n\":[19.90, 2] }"
             "\0\0\x03\x03\x03"s);
  // The byte-order mark and the NUL and 0x03 bytes after the value are ignored, 19.90 is written
  // as 19.9 and the slash is escaped.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"nick\":\"淘宝\\u0001\",\"url\":\"a\\/b\",\"n\":[19.9,2]}\n");

  CliResult bad = RunCli({"json-normalize"}, "{\"a\":1");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("JSON"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace ravonde::testing
