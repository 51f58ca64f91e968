#include "platform/owner_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ravonde {

bool MakeOwnerOnlyFile(const std::string& path, bool create, std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) {
    if (!create && errno == ENOENT) return true;
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // The mode of open applies only to a new file, and only through the umask.
  bool ok = fchmod(fd, 0600) == 0;
  if (!ok) error = "cannot restrict " + path + ": " + std::strerror(errno);
  close(fd);
  return ok;
}

bool MakeNewFilesOwnerOnly(const std::string& /*folder*/, std::string& /*error*/) {
  return true;
}

}  // namespace ravonde
