// Subcommands of the platform client. Hosts and the CA bundle come from the settings file that
// RAVONDE_SETTINGS names (the simulator writes one). The session cookie is a secret: it is read
// only from a file that nobody but its owner can read, never from the command line, where other
// users would see it in the process list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "alimama/alimama.h"
#include "alimama/platform_request.h"
#include "cli.h"
#include "conversion/codepage.h"

namespace ravonde::cli {
namespace {

// The cookie of --cookie-file, without its line break; empty without the option.
std::string TakeCookie(std::vector<std::string>& args) {
  std::string path = TakeOption(args, "--cookie-file", "");
  if (path.empty()) return {};
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) throw Failure("cannot open the cookie file " + path);
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    close(fd);
    throw Failure("the cookie file " + path +
                  " must be a file of yours that only you can read (chmod 600)");
  }
  std::string cookie;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) cookie.append(buffer, static_cast<size_t>(n));
  close(fd);
  if (n < 0) throw Failure("cannot read the cookie file " + path);
  while (!cookie.empty() && (cookie.back() == '\n' || cookie.back() == '\r')) cookie.pop_back();
  return cookie;
}

int RequestCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  std::string form = Utf8ToAnsiText(TakeOption(args, "--form", ""));
  std::string cookie = TakeCookie(args);
  if (args.size() != 1) throw UsageError("needs one URL");

  TAlimama client;
  client.User.Cookie = cookie;
  bool ended = false;
  client.OnLogouted = [&ended](TAlimama&) { ended = true; };
  std::string reply = PlatformRequest(Utf8ToAnsiText(args[0]), cookie, form, &client);
  if (ended) throw Failure("the platform session has ended (redirected to the login page)");
  if (reply.empty()) throw Failure("no reply");
  if (reply.back() != '\n') reply += '\n';
  WriteAnsi(reply);
  return 0;
}

}  // namespace

void AddPlatformCommands(std::vector<Command>& commands) {
  commands.push_back(
      {"request", "URL [--form FORM] [--cookie-file FILE]",
       "one platform request as the program makes it (GET, or POST of the encoded FORM): stamp "
       "and token added, redirects followed; prints the reply",
       RequestCommand});
}

}  // namespace ravonde::cli
