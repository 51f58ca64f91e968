// Session cookies are secrets: they come from a file that only its owner can read, never from
// the command line, where the process list shows them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli.h"

namespace ravonde::cli {

std::string TakeCookie(std::vector<std::string>& args, const std::string& option) {
  std::string path = TakeOption(args, option, "");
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

}  // namespace ravonde::cli
