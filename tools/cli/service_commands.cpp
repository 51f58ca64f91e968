// Subcommands of the service channel. Host, version and key come from the settings file that
// RAVONDE_SETTINGS names; error boxes of the channel appear on standard error.
#include <climits>
#include <cstdio>
#include <string>

#include "base/codepage.h"
#include "base/json.h"
#include "cli.h"
#include "service/service_channel.h"
#include "service/service_session.h"
#include "service/short_link.h"

namespace ravonde::cli {
namespace {

// Writes the id into the service session that the context refers to, so each command runs this
// before it makes its request. Without --uid the id is set to 0.
void TakeMemberId(const Context& context, std::vector<std::string>& args) {
  std::string uid = TakeOption(args, "--uid", "0");
  try {
    size_t used = 0;
    long value = std::stol(uid, &used);
    // The count of used characters refuses trailing text: "12x" stops at 2 of 3. The range test
    // matters where long has 64 bits; where it has 32, std::stol itself throws out_of_range, which
    // ends in the same usage error.
    if (used == uid.size() && value >= INT32_MIN && value <= INT32_MAX) {
      context.service.MemberId = static_cast<int32_t>(value);
      return;
    }
  } catch (const std::exception&) {
  }
  throw UsageError("--uid takes a 32-bit member id: " + uid);
}

// The --uid option is taken out first, so that exactly the command and the request are left to
// count.
int CallCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  TakeMemberId(context, args);
  if (args.size() != 2) throw UsageError("needs a command and a JSON request");
  // The request goes as it was given: UTF-8, which is what the channel sends.
  std::string request = args[1];
  if (request == "-") {
    request = ReadInputBytes();
  }
  std::optional<Json> reply = CallService(context, args[0], request);
  if (!reply) throw Failure("the reply is no JSON object");
  // Bytes that are not valid UTF-8 are printed as the replacement character; with the default
  // handler, dump would throw on them.
  std::string text = reply->dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

// Arguments arrive as UTF-8 and are converted to ANSI before the request; WriteAnsi takes the
// answer in the same encoding.
int ShortLinkCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  TakeMemberId(context, args);
  // The default is converted like a typed value, so both reach the request in one encoding.
  std::string domain = Utf8ToAnsiText(TakeOption(args, "--domain", "随机选择"));
  std::string title = Utf8ToAnsiText(TakeOption(args, "--title", ""));
  std::string token = Utf8ToAnsiText(TakeOption(args, "--token", ""));
  std::string image = Utf8ToAnsiText(TakeOption(args, "--image", ""));
  // Counted only after all options are taken, so a leftover word is refused here.
  if (args.size() != 1) throw UsageError("needs one URL");
  WriteAnsi(RequestShortLink(context, Utf8ToAnsiText(args[0]), domain, title, token, image) + "\n");
  return 0;
}

}  // namespace

void AddServiceCommands(std::vector<Command>& commands) {
  commands.push_back({"call", "[--uid ID] COMMAND JSON",
                      "Sends one command with the JSON request (UTF-8; \"-\" reads it from "
                      "standard input) through the service channel and prints the reply.",
                      CallCommand});
  commands.push_back({"shortlink",
                      "[--uid ID] [--domain D] [--title T] [--token T] [--image I] URL",
                      "Asks the service for a short link (the domain defaults to 随机选择) and "
                      "prints it, or URL itself when the service gives none.",
                      ShortLinkCommand});
}

}  // namespace ravonde::cli
