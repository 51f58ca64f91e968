/*
 * Replaces a file by renaming a finished one over it, so that a reader opening the path gets the
 * old content or the new, not a mix. WriteFileReplacing fills a temporary file and passes it to
 * MoveFileOver, which syncs it, renames it and then syncs the folder.
 */
#include "platform/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace ravonde {
namespace {

std::string Reason() {
  return std::strerror(errno);
}

bool SyncFile(const std::string& path, int flags, std::string& error) {
  int fd = open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) {
    error = Reason();
    return false;
  }
  bool ok = fsync(fd) == 0;
  if (!ok) error = Reason();
  close(fd);
  return ok;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view bytes, std::string& error) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? Reason() : std::strerror(EIO);
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool MoveFileOver(const std::string& from, const std::string& to, std::string& error) {
  // Synced before the rename; otherwise a power cut could leave the new name on incomplete
  // content.
  if (!SyncFile(from, O_RDONLY, error)) return false;
  if (rename(from.c_str(), to.c_str()) != 0) {
    error = Reason();
    return false;
  }
  // The rename itself lives in the folder's entry; without this a power cut may undo it.
  std::string ignored;
  SyncFile(FolderOf(to), O_RDONLY | O_DIRECTORY, ignored);
  return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error) {
  // The temporary file sits beside the target because rename cannot cross file systems.
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error = Reason();
    return false;
  }
  const std::string temporary = name.data();
  // mkstemp makes the file for the user alone; a file replaced keeps the access it had.
  struct stat old {};
  if (stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
  bool ok = WriteAll(fd, bytes, error);
  if (ok && fsync(fd) != 0) {
    error = Reason();
    ok = false;
  }
  // close can report a late write error. It runs even after a failure, but then the first reason
  // is kept.
  if (close(fd) != 0 && ok) {
    error = Reason();
    ok = false;
  }
  if (ok) ok = MoveFileOver(temporary, path, error);
  if (!ok) unlink(temporary.c_str());
  return ok;
}

}  // namespace ravonde
