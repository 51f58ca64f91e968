// Session cookies are secrets: they come from a file that only its owner can read, never from
// the command line, where the process list shows them.
#ifdef _WIN32
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/file_path.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "cli.h"

namespace ravonde::cli {

#ifdef _WIN32
// The user's own folders are closed to others by their access lists; what is checked here is
// that the name leads to a plain file and not elsewhere.
std::string ReadCookieFile(const std::string& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(FilePath(path), error);
  if (error || !std::filesystem::is_regular_file(status)) {
    throw Failure("the cookie file " + path + " must be a file of yours");
  }
  std::ifstream in(FilePath(path), std::ios::binary);
  if (!in) throw Failure("cannot open the cookie file " + path);
  std::string cookie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Failure("cannot read the cookie file " + path);
  return cookie;
}
#else
std::string ReadCookieFile(const std::string& path) {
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
  return cookie;
}
#endif

std::string TakeCookie(std::vector<std::string>& args, const std::string& option) {
  std::string path = TakeOption(args, option, "");
  if (path.empty()) return {};
  std::string cookie = ReadCookieFile(path);
  while (!cookie.empty() && (cookie.back() == '\n' || cookie.back() == '\r')) cookie.pop_back();
  return cookie;
}

}  // namespace ravonde::cli
