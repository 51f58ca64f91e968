// Text helpers on the command line: the pattern comes as UTF-8, like the patterns of the source,
// and the text of standard input is matched as the program's ANSI text.
#include <charconv>

#include "base/codepage.h"
#include "base/regex.h"
#include "base/text_helpers.h"
#include "cli.h"

namespace ravonde::cli {
namespace {

int HtmlToTextCommand(const Context&, const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError("takes no arguments");
  WriteAnsi(HtmlToText(ReadInputAsAnsi()));
  return 0;
}

int RegexReplaceCommand(const Context&, const std::vector<std::string>& args) {
  if (args.size() != 2) throw UsageError("needs a pattern and a replacement");
  WriteAnsi(RegexReplace(ReadInputAsAnsi(), args[0], Utf8ToAnsiText(args[1])));
  return 0;
}

int RegexMatchCommand(const Context&, const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) throw UsageError("needs a pattern and at most a group");
  int group = 0;
  if (args.size() == 2) {
    const std::string& text = args[1];
    auto result = std::from_chars(text.data(), text.data() + text.size(), group);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || group < 0) {
      throw UsageError("the group is a number from 0: " + text);
    }
  }
  std::string text = ReadInputAsAnsi();
  // An empty group and no match look alike in RegexMatch; only the second is a failure.
  if (RegexMatchAll(text, args[0]).empty()) throw Failure("no match");
  WriteAnsi(RegexMatch(text, args[0], group) + "\n");
  return 0;
}

}  // namespace

void AddTextCommands(std::vector<Command>& commands) {
  commands.push_back(
      {"html-to-text", "", "Converts standard input from HTML to plain text.", HtmlToTextCommand});
  commands.push_back(
      {"regex-replace", "PATTERN REPLACEMENT",
       "Replaces every match of PATTERN in standard input by REPLACEMENT, taken literally.",
       RegexReplaceCommand});
  commands.push_back({"regex-match", "PATTERN [GROUP]",
                      "Prints GROUP (0, the default: the whole match) of the first match of "
                      "PATTERN in standard input; exit status 1 when there is none.",
                      RegexMatchCommand});
}

}  // namespace ravonde::cli
