#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/ui_dispatcher.h"

namespace ravonde {
class TQQRichEdit;
class Clipboard;
class CookieCapture;
}  // namespace ravonde

namespace ravonde::cli {

// One subcommand of ravonde-cli. `run` gets the tool's context and the arguments after the
// subcommand's name and returns the exit status; it throws UsageError for bad usage (exit 2) and
// Failure for an error (exit 1, message on standard error).
struct Command {
  std::string name;
  std::string usage;  // the arguments, as shown after the name in --help
  std::string summary;
  int (*run)(const Context& context, const std::vector<std::string>& args);
};

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Standard input in blocks of up to a mebibyte, as they are read; Failure when it cannot be read.
void ReadInputBlocks(const std::function<void(std::string_view block)>& take);
// Standard input, read whole.
std::string ReadInputBytes();
// Standard input, read whole and converted from UTF-8 to the program's ANSI text.
std::string ReadInputAsAnsi();
// Writes ANSI text to standard output as UTF-8.
void WriteAnsi(const std::string& ansi);

// The user-interface thread of the tool: the main thread pumps the hand-overs of workers while a
// command waits for them.
QueueDispatcher& CommandUi(const Context& context);

// The context with a command's own clipboard, or its own sign-in capture, in place of the tool's.
Context WithClipboard(const Context& context, Clipboard& clipboard);
Context WithCookies(const Context& context, CookieCapture& cookies);
// Options of the form --name VALUE; takes them out of args and returns the value or fallback.
std::string TakeOption(std::vector<std::string>& args, const std::string& name,
                       const std::string& fallback);
bool TakeFlag(std::vector<std::string>& args, const std::string& name);
// The member id of --uid (above 0); UsageError when it is missing and required.
int32_t TakeMemberId(std::vector<std::string>& args, bool required);
// The cookie in the file of the option, without its line break; empty without the option. The
// file must be the user's own, readable by nobody else.
std::string TakeCookie(std::vector<std::string>& args, const std::string& option = "--cookie-file");

// Rich content as rich reads it: "block" (an HTML clipboard block), "qq" (QQ's rich-edit XML)
// or "html", told by its first bytes; LoadRich reads it in that form (UsageError for another).
std::string DetectRichFormat(const std::string& input);
bool LoadRich(TQQRichEdit& rich, const std::string& input, const std::string& from);

// Each group of subcommands adds itself here; see main.cpp for the list.
void AddTextCommands(std::vector<Command>& commands);
void AddCipherCommands(std::vector<Command>& commands);
void AddServiceCommands(std::vector<Command>& commands);
void AddRichCommands(std::vector<Command>& commands);
void AddCouponCommands(std::vector<Command>& commands);
void AddPlatformCommands(std::vector<Command>& commands);
void AddLinkCommands(std::vector<Command>& commands);
void AddConvertCommands(std::vector<Command>& commands);
void AddSendCommands(std::vector<Command>& commands);

}  // namespace ravonde::cli
