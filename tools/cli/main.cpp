// ravonde-cli: the headless front of the core. Standard input and output are UTF-8; the
// program's own text is converted to and from the ANSI code page inside.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "alimama/cookie_capture.h"
#include "app/session.h"
#include "base/build_defaults.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/file_path.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "cli.h"
#include "devices.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/native_paths.h"
#include "platform/shell.h"
#include "service/crash_report.h"

namespace ravonde::cli {

void ReadInputBlocks(const std::function<void(std::string_view block)>& take) {
  // Large reads go past stdio's buffer straight into this one.
  std::vector<char> buffer(1 << 20);
  size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), stdin)) > 0) take({buffer.data(), n});
  if (std::ferror(stdin)) throw Failure("cannot read standard input");
}

std::string ReadInputBytes() {
  std::string bytes;
  ReadInputBlocks([&](std::string_view block) { bytes.append(block); });
  return bytes;
}

std::string ReadInputAsAnsi() {
  return Utf8ToAnsiText(ReadInputBytes());
}

void WriteAnsi(const std::string& ansi) {
  std::string utf8 = AnsiToUtf8Text(ansi);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

std::string TakeOption(std::vector<std::string>& args, const std::string& name,
                       const std::string& fallback) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return fallback;
  if (std::next(it) == args.end()) throw UsageError(name + " needs a value");
  std::string value = *std::next(it);
  args.erase(it, std::next(it, 2));
  return value;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

QueueDispatcher& CommandUi(const Context& context) {
  // main makes the context with its queue.
  return static_cast<QueueDispatcher&>(context.ui);
}

Context WithClipboard(const Context& c, Clipboard& clipboard) {
  return Context{c.settings, c.ui,      c.messageBoxes, c.crashes, c.cookies, clipboard,
                 c.shell,    c.devices, c.http,         c.service, c.member,  c.session};
}

Context WithCookies(const Context& c, CookieCapture& cookies) {
  return Context{c.settings, c.ui,      c.messageBoxes, c.crashes, cookies,  c.clipboard,
                 c.shell,    c.devices, c.http,         c.service, c.member, c.session};
}

namespace {

std::vector<Command> AllCommands() {
  std::vector<Command> commands;
  AddTextCommands(commands);
  AddCipherCommands(commands);
  AddServiceCommands(commands);
  AddRichCommands(commands);
  AddCouponCommands(commands);
  AddPlatformCommands(commands);
  AddLinkCommands(commands);
  AddConvertCommands(commands);
  AddSendCommands(commands);
  std::sort(commands.begin(), commands.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
  return commands;
}

void PrintHelp(const std::vector<Command>& commands, std::FILE* to) {
  std::fprintf(to,
               "Usage: ravonde-cli COMMAND [ARGS...]\n"
               "       ravonde-cli --version | --help\n"
               "Text on standard input and output is UTF-8.\n\nCommands:\n");
  for (const Command& c : commands) {
    std::fprintf(to, "  %s %s\n      %s\n", c.name.c_str(), c.usage.c_str(), c.summary.c_str());
  }
}

}  // namespace
}  // namespace ravonde::cli

int main(int argc, char** argv) {
  using namespace ravonde::cli;
  // Bytes in, bytes out: no line-end translation of UTF-8 text or of binary output.
  ravonde::UseBinaryStandardStreams();
  const std::vector<std::string> words = ravonde::ProgramArguments(argc, argv);
  std::vector<Command> commands = AllCommands();
  if (words.size() < 2) {
    PrintHelp(commands, stderr);
    return 2;
  }
  std::string name = words[1];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(commands, stdout);
    return 0;
  }
  if (name == "--version") {
    std::printf("ravonde-cli %s\n", ravonde::build_defaults::kReleaseVersion);
    return 0;
  }
  auto command = std::find_if(commands.begin(), commands.end(),
                              [&](const Command& c) { return c.name == name; });
  if (command == commands.end()) {
    std::fprintf(stderr, "ravonde-cli: unknown command '%s' (see --help)\n", name.c_str());
    return 2;
  }
  std::vector<std::string> args(words.begin() + 2, words.end());
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    std::printf("Usage: ravonde-cli %s %s\n  %s\n", command->name.c_str(), command->usage.c_str(),
                command->summary.c_str());
    return 0;
  }
  try {
    // What the subcommands share: message boxes on standard error and a clipboard in memory, as
    // there is no desktop to show or share them.
    const ravonde::BuildSettings settings = ravonde::LoadProcessSettings();
    ravonde::SetAnsiCodePage(settings.ansiCodePage);
    // Never destroyed: a worker that outlives the command (a picture download past its wait, a
    // crash report that ends the process with exit()) may still hand over to them.
    static ravonde::QueueDispatcher& ui = *new ravonde::QueueDispatcher;
    static ravonde::TerminalMessageBoxPresenter& boxes = *new ravonde::TerminalMessageBoxPresenter;
    ravonde::TerminalCrashPresenter crashes;
    // No windows to sign in with: the commands that need cookies read them from files.
    ravonde::NoCookieCapture cookies;
    ravonde::Session session;
    ravonde::MemoryClipboard clipboard;
    SystemDevices devices;
    const ravonde::Context context = MakeContext(session, settings, ui, boxes, crashes, cookies,
                                                 clipboard, ravonde::NativeShell(), devices);
    int status = command->run(context, args);
    std::fflush(stdout);
    return status;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "ravonde-cli %s: %s\nUsage: ravonde-cli %s %s\n", name.c_str(), e.what(),
                 name.c_str(), command->usage.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ravonde-cli %s: %s\n", name.c_str(), e.what());
    return 1;
  }
}
