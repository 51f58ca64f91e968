// ravonde-service: our replacement of the maker's service. It speaks the command channel's wire
// format on 127.0.0.1, answers the nine commands from its demo catalogue and its SQLite state,
// and serves the welcome, notice and content pages, the product pictures and the short links.
// Host, version and key come from the settings file that --config names, else from the program's
// settings files (RAVONDE_SETTINGS among them).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/build_defaults.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/date_time.h"
#include "base/file_path.h"
#include "command_handlers.h"
#include "platform/executable_path.h"
#include "platform/native_paths.h"
#include "server.h"
#include "service_state.h"
#include "wire.h"

namespace ravonde::service {
namespace {

constexpr const char* kUsage =
    "Usage: ravonde-service [--config FILE] [--state DIR] [--catalogue DIR] [--port N]\n"
    "                       [--short-domain HOST]... [--token-seconds N]\n"
    "       ravonde-service [--state DIR] COMMAND [ARGS...]\n"
    "       ravonde-service --version | --help\n"
    "Serves on 127.0.0.1 (port 0: a free one, printed on standard output). Host, version and\n"
    "key come from the settings file FILE (section [settings]); without --config from the\n"
    "program's settings files, the last of them the one that RAVONDE_SETTINGS names.\n"
    "\n"
    "Operator commands on the state folder:\n"
    "  crash-reports [--json]     the crash reports received\n"
    "  incomes                    the income reports received, one JSON object a line\n"
    "  accounts                   the accounts, one JSON object a line\n"
    "  account ID [--nick NICK] [--refuse MESSAGE | --allow] [--disable NAME,...]\n"
    "             [--notice WIDTHxHEIGHT [--notice-break yes|no|unset] [--notice-text TEXT]\n"
    "              | --no-notice]\n"
    "                             creates or changes an account\n"
    "  expire-token TOKEN         makes a conversion token expire\n";

// Thrown for a mistake on the command line; main prints it with the usage text and exits with 2.
// Other failures exit with 1.
struct UsageError {
  std::string message;
};

class Arguments {
 public:
  // Drops the program's name. The size check keeps begin() + 1 valid when the list is empty.
  explicit Arguments(std::vector<std::string> words)
      : args_(words.size() > 1 ? words.begin() + 1 : words.end(), words.end()) {}

  bool Empty() const { return position_ >= args_.size(); }
  std::string Next() {
    if (Empty()) throw UsageError{"missing argument"};
    return args_[position_++];
  }
  // Takes the next word whatever it looks like, even one that starts with a dash. It differs from
  // Next only in naming the option when nothing is left.
  std::string Value(const std::string& option) {
    if (Empty()) throw UsageError{option + " needs a value"};
    return Next();
  }

 private:
  std::vector<std::string> args_;
  size_t position_ = 0;
};

// An empty text, one without digits and one out of range make stoll throw; the empty catch lets
// them reach the same error below.
int64_t ToInteger(const std::string& text, const std::string& what) {
  try {
    size_t used = 0;
    long long value = std::stoll(text, &used);
    // stoll stops at the first character that is no digit: for "12x" it uses 2 of 3 characters,
    // and the text is refused.
    if (used == text.size()) return value;
  } catch (const std::exception&) {
  }
  throw UsageError{what + " must be a whole number: " + text};
}

// Looks beside the program, so the demo is found from any working directory. If the program's path
// is unknown, the folder is relative to the working directory.
std::filesystem::path DefaultCatalogueFolder() {
  std::string exe = ExecutablePath();
  return exe.empty() ? std::filesystem::path("demo") : FilePath(exe).parent_path() / "demo";
}

void PrintJsonLine(const Json& value) {
  std::cout << DumpUtf8(value) << "\n";
}

int CrashReportsCommand(ServiceState& state, Arguments& args) {
  bool json = false;
  if (!args.Empty()) {
    if (args.Next() != "--json") throw UsageError{"crash-reports takes only --json"};
    json = true;
  }
  for (const ServiceState::StoredCrashReport& r : state.CrashReports()) {
    if (json) {
      PrintJsonLine({{"time", r.time},
                     {"uid", r.uid},
                     {"address", r.address},
                     {"path", r.path},
                     {"user", r.user},
                     {"object", r.object},
                     {"exception", r.exception}});
      continue;
    }
    char when[32] = "";
    std::time_t t = static_cast<std::time_t>(r.time);
    // The stored time counts seconds in UTC; the plain listing shows local time, while --json
    // prints the number itself.
    const std::tm local = LocalTimeOf(t);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::cout << when << "  from " << r.address << "  UID " << r.uid << "\n"
              << "  Path: " << r.path << "\n  User: " << r.user << "\n  Object: " << r.object
              << "\n  Exception: " << r.exception << "\n\n";
  }
  return 0;
}

Json AccountJson(const Account& a) {
  Json row = {{"id", a.id},         {"nick", a.nick},  {"code", a.code}, {"lasttime", a.lastTime},
              {"lastip", a.lastIp}, {"token", a.token}};
  // Left out when the account is not refused, which keeps that apart from a refusal with an empty
  // message.
  if (a.refusal) row["refusal"] = *a.refusal;
  row["disabledfunction"] = a.disabledFunctions;
  if (a.notice) {
    row["notice"] = {{"width", a.notice->width}, {"height", a.notice->height}};
    if (a.notice->breakOnDecline) row["notice"]["break"] = *a.notice->breakOnDecline;
    row["notice"]["text"] = a.notice->text;
  }
  return row;
}

// Applies the options from left to right to a copy in memory and saves it once at the end, so a
// mistake in any option leaves the stored account as it was. With no options at all, an unknown ID
// is still created.
int AccountCommand(ServiceState& state, Arguments& args) {
  int64_t id = ToInteger(args.Next(), "ID");
  if (id <= 0 || id > INT32_MAX) throw UsageError{"ID out of range"};
  Account account;
  if (std::optional<Account> stored = state.FindAccount(static_cast<int32_t>(id))) {
    account = *stored;
  } else {
    account.id = static_cast<int32_t>(id);
    // The same derivation as at a first sign-in, so an account prepared here gets the code it
    // would have received there.
    account.code = ReferralCode(account.id);
  }
  while (!args.Empty()) {
    std::string option = args.Next();
    if (option == "--nick") {
      account.nick = args.Value(option);
    } else if (option == "--refuse") {
      // An empty message still refuses the account; the sign-in reply then uses its standard text.
      account.refusal = args.Value(option);
    } else if (option == "--allow") {
      account.refusal.reset();
    } else if (option == "--disable") {
      // The new list replaces the old one, so an empty value enables everything again.
      account.disabledFunctions.clear();
      std::string list = args.Value(option);
      for (size_t start = 0; start <= list.size();) {
        // Without a further comma find gives npos, which min turns into the end of the text. For
        // "a,,b" the rounds start at 0, 2 and 3 and add "a", nothing and "b"; start then becomes
        // 5, past the size of 4, and the loop ends.
        size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) account.disabledFunctions.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else if (option == "--notice") {
      std::string size = args.Value(option);
      size_t x = size.find('x');
      if (x == std::string::npos) throw UsageError{"--notice needs WIDTHxHEIGHT"};
      // Starts from the present notice, so a new size keeps its text and its break setting.
      Notice notice = account.notice.value_or(Notice{});
      notice.width = static_cast<int>(ToInteger(size.substr(0, x), "width"));
      // Everything after the first x must be a number: 400x300 gives 400 and 300, while 400x300x2
      // fails on "300x2".
      notice.height = static_cast<int>(ToInteger(size.substr(x + 1), "height"));
      account.notice = notice;
    } else if (option == "--notice-break" || option == "--notice-text") {
      // A notice stored earlier is enough; --notice has to come first only when the account has
      // none, or when --no-notice has just removed it.
      if (!account.notice) throw UsageError{option + " needs --notice first"};
      std::string value = args.Value(option);
      if (option == "--notice-text") {
        account.notice->text = value;
      } else if (value == "yes" || value == "no") {
        account.notice->breakOnDecline = value == "yes";
      } else if (value == "unset") {
        // Unset differs from no: without a value the sign-in reply has no break member at all.
        account.notice->breakOnDecline.reset();
      } else {
        throw UsageError{"--notice-break takes yes, no or unset"};
      }
    } else if (option == "--no-notice") {
      account.notice.reset();
    } else {
      throw UsageError{"unknown option " + option};
    }
  }
  state.SaveAccount(account);
  PrintJsonLine(AccountJson(account));
  return 0;
}

// Returns the exit code: 1 when the state cannot be opened or the token is unknown. The state is
// opened before the command's name is looked at, so a misspelt command is reported only after
// that.
int RunOperatorCommand(const std::filesystem::path& stateFolder, const std::string& command,
                       Arguments& args) {
  std::string error;
  std::unique_ptr<ServiceState> state = ServiceState::Open(stateFolder, error);
  if (!state) {
    std::fprintf(stderr, "ravonde-service: %s\n", error.c_str());
    return 1;
  }
  if (command == "crash-reports") return CrashReportsCommand(*state, args);
  if (command == "incomes") {
    for (const Json& row : state->Incomes()) PrintJsonLine(row);
    return 0;
  }
  if (command == "accounts") {
    for (const Account& account : state->Accounts()) PrintJsonLine(AccountJson(account));
    return 0;
  }
  if (command == "account") return AccountCommand(*state, args);
  if (command == "expire-token") {
    if (state->ExpireTbToken(args.Next())) return 0;
    std::fprintf(stderr, "ravonde-service: no such token\n");
    return 1;
  }
  throw UsageError{"unknown command " + command};
}

int Main(int argc, char** argv) {
  // UTF-8 on every system: folders may have names outside the ANSI code page.
  Arguments args(ProgramArguments(argc, argv));
  ServeOptions options;
  options.stateFolder = "ravonde-service-state";
  options.catalogueFolder = DefaultCatalogueFolder();
  // Marks the port as not given. Zero cannot serve for this, as it asks for any free port.
  options.port = -1;
  std::optional<std::string> configFile;
  while (!args.Empty()) {
    std::string arg = args.Next();
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("ravonde-service %s\n", build_defaults::kReleaseVersion);
      return 0;
    } else if (arg == "--config") {
      configFile = args.Value(arg);
    } else if (arg == "--state") {
      options.stateFolder = FilePath(args.Value(arg));
    } else if (arg == "--catalogue") {
      options.catalogueFolder = FilePath(args.Value(arg));
    } else if (arg == "--port") {
      int64_t port = ToInteger(args.Value(arg), "--port");
      if (port < 0 || port > 65535) throw UsageError{"--port out of range"};
      options.port = static_cast<int>(port);
    } else if (arg == "--short-domain") {
      // May be given several times, and each adds a domain; for the options that hold one value
      // the last one counts.
      options.extraShortLinkDomains.push_back(args.Value(arg));
    } else if (arg == "--token-seconds") {
      options.tbTokenSeconds = ToInteger(args.Value(arg), "--token-seconds");
    } else if (!arg.starts_with("-")) {
      // The first word without a dash ends the options and hands over the rest, so --state must
      // stand before the command. Settings are read only after the loop, so operator commands work
      // without them.
      return RunOperatorCommand(options.stateFolder, arg, args);
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
  if (configFile) {
    // Only the named file: a system service must not take its key from a user's settings.
    std::error_code error;
    // With the error_code a path that cannot be examined gives false instead of an exception, so
    // it too ends as a usage error.
    if (!std::filesystem::is_regular_file(FilePath(*configFile), error)) {
      throw UsageError{"no settings file " + *configFile};
    }
    options.settings = LoadBuildSettings(*configFile);
  } else {
    options.settings = LoadProcessSettings();
  }
  SetAnsiCodePage(options.settings.ansiCodePage);
  if (options.port < 0) {
    // The port of the service host in the settings, as the clients will look for it.
    const std::string host = options.settings.serviceHost;
    size_t colon = host.rfind(':');
    options.port = colon == std::string::npos
                       ? 80
                       : static_cast<int>(ToInteger(host.substr(colon + 1), "the settings' port"));
  }
  return Serve(options);
}

}  // namespace
}  // namespace ravonde::service

int main(int argc, char** argv) {
  try {
    // UsageError is not a std::exception, so it has its own handler below. Messages go to standard
    // error, which leaves standard output to the commands' results.
    return ravonde::service::Main(argc, argv);
  } catch (const ravonde::service::UsageError& e) {
    std::fprintf(stderr, "ravonde-service: %s\n\n%s", e.message.c_str(), ravonde::service::kUsage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ravonde-service: %s\n", e.what());
    return 1;
  }
}
