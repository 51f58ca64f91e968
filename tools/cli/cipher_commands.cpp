// Subcommands of the service channel's cipher and JSON writer. They work on bytes as the channel
// sends them, so standard input and output are not converted between UTF-8 and ANSI here.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/codepage.h"
#include "base/file_path.h"
#include "base/json.h"
#include "cli.h"
#include "service/cipher.h"

namespace ravonde::cli {
namespace {

// A failed decryption writes nothing when its output stays under this; beyond it the output is
// written as it comes, so that memory does not grow with the input.
constexpr size_t kHeldDecryptedBytes = 4 << 20;

void WriteBytes(const std::string& bytes) {
  // An empty string passes, as fwrite then returns 0, the size asked for.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    throw Failure("cannot write standard output");
  }
}

// Call this after the options have been taken out of args, because whatever is left counts as
// unexpected.
void RejectRemaining(const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError("unexpected argument '" + args.front() + "'");
}

int TakeKeySize(std::vector<std::string>& args) {
  std::string size = TakeOption(args, "--key-size", "0");
  if (size != "0" && size != "1" && size != "2") {
    throw UsageError("--key-size is 0 (16 bytes), 1 (24 bytes) or 2 (32 bytes)");
  }
  // The check above leaves a single digit, so '2' - '0' gives 2.
  return size[0] - '0';
}

// The key from --key-file (its line break removed) or from RAVONDE_CIPHER_KEY.
std::string TakeKey(std::vector<std::string>& args) {
  // Looks for the exact word, so --key-file and --key-size pass. It comes before the other
  // sources, so --key is refused even when a key file is given as well.
  if (std::find(args.begin(), args.end(), "--key") != args.end()) {
    throw UsageError(
        "a key is never taken from the command line, where others can read it: "
        "use --key-file FILE or RAVONDE_CIPHER_KEY");
  }
  std::string file = TakeOption(args, "--key-file", "");
  std::string key;
  // A named file settles the source: when it turns out empty, the environment is not asked and the
  // check for an empty key below fails.
  if (!file.empty()) {
    std::ifstream in(FilePath(file), std::ios::binary);
    if (!in) throw Failure("cannot read the key file " + file);
    // Read in binary, then stripped of every CR and LF at the end: "abc\r\n\n" gives "abc". Line
    // breaks further in stay part of the key.
    key.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  } else if (const char* variable = std::getenv("RAVONDE_CIPHER_KEY")) {
    // Taken as it is; a line break at its end is not removed here.
    key = variable;
  }
  if (key.empty()) throw UsageError("no key: use --key-file FILE or set RAVONDE_CIPHER_KEY");
  return key;
}

int Encrypt(const Context&, const std::vector<std::string>& arguments) {
  // A copy, since the Take functions remove what they find. All arguments are checked before
  // standard input is read, so bad usage fails at once.
  std::vector<std::string> args = arguments;
  int keySize = TakeKeySize(args);
  std::string key = TakeKey(args);
  RejectRemaining(args);
  StreamEncryptor encryptor(key, keySize);
  std::string out;
  ReadInputBlocks([&](std::string_view block) {
    // out is written and emptied after each block, so it does not grow with the input. When a
    // later block fails, the ciphertext before it has already been written.
    if (!encryptor.Append(block, out)) throw Failure("the cipher failed");
    WriteBytes(out);
    out.clear();
  });
  // Finish can still add to out, so the last write has to follow it.
  if (!encryptor.Finish(out)) throw Failure("the cipher failed");
  WriteBytes(out);
  return 0;
}

int Decrypt(const Context&, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  int keySize = TakeKeySize(args);
  std::string key = TakeKey(args);
  RejectRemaining(args);
  StreamDecryptor decryptor(key, keySize);
  std::string out;
  bool streaming = false;
  ReadInputBlocks([&](std::string_view block) {
    if (!decryptor.Append(block, out)) throw Failure(kInvalidBufferSize);
    // Up to 4 MiB (4194304 bytes) the result waits in out for the verdict of Finish. Once the
    // limit is reached, streaming stays on, because part of the output is gone and holding back
    // the rest would no longer keep a failure silent.
    if (streaming || out.size() >= kHeldDecryptedBytes) {
      streaming = true;
      WriteBytes(out);
      out.clear();
    }
  });
  // Must come before the last write: for 20 deciphered bytes it throws while out is still held,
  // and standard output stays empty.
  if (!decryptor.Finish()) throw Failure(kInvalidBufferSize);
  WriteBytes(out);
  return 0;
}

// Turns the UTF-8 text of a read value into the ANSI text that the writer expects.
Json ToAnsi(const Json& value) {
  if (value.is_string()) return Utf8ToAnsiText(value.get_ref<const Json::string_t&>());
  if (value.is_array()) {
    Json array = Json::array();
    for (const Json& element : value) array.push_back(ToAnsi(element));
    return array;
  }
  if (value.is_object()) {
    Json object = Json::object();
    // Names are converted as well as values. Two names that become the same ANSI text share one
    // member, and the later value replaces the earlier.
    for (const auto& [name, member] : value.items()) object[Utf8ToAnsiText(name)] = ToAnsi(member);
    return object;
  }
  // Numbers, booleans and null hold no text and pass unchanged.
  return value;
}

int JsonNormalize(const Context&, const std::vector<std::string>& args) {
  RejectRemaining(args);
  auto value = ReadJson(ReadInputBytes());
  // Covers empty input and a value that is cut off, such as {"a":1 without its closing brace.
  if (!value) throw Failure("standard input does not start with a complete JSON value");
  WriteBytes(WriteJson(ToAnsi(*value)) + "\n");
  return 0;
}

}  // namespace

void AddCipherCommands(std::vector<Command>& commands) {
  const std::string keyUsage = "[--key-size 0|1|2] [--key-file FILE]";
  const std::string keyHelp =
      " The key comes from --key-file FILE or the environment variable RAVONDE_CIPHER_KEY, never "
      "from the command line; --key-size 0, 1, 2 means AES-128, -192, -256.";
  commands.push_back(
      {"encrypt", keyUsage,
       "Enciphers the bytes of standard input as they are (the channel enciphers UTF-8 JSON "
       "text) with AES-ECB and PKCS #7 padding and writes Base64 with CR LF after every 76 "
       "characters." +
           keyHelp,
       Encrypt});
  // The 4 MiB in this text is kHeldDecryptedBytes; change both together.
  commands.push_back(
      {"decrypt", keyUsage,
       "Deciphers Base64 from standard input (blanks and line breaks are skipped) and writes the "
       "raw bytes, padding included; exit 1 when the byte count is not a multiple of 16 (with "
       "nothing written unless more than 4 MiB came before)." +
           keyHelp,
       Decrypt});
  commands.push_back({"json-normalize", "",
                      "Reads the first JSON value of standard input (UTF-8; a byte-order mark and "
                      "whatever follows the value are ignored) and writes it as the service "
                      "channel writes requests.",
                      JsonNormalize});
}

}  // namespace ravonde::cli
