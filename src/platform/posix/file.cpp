/*
 * Writes output files at chosen offsets through a POSIX descriptor. CreateOutputFile creates or
 * empties the file and hands the descriptor to a PosixOutputFile, which closes it when destroyed.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ravonde {
namespace {

class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override { close(fd_); }
  // A copy would close the same descriptor a second time.
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  bool WriteAt(int64_t offset, std::string_view bytes, std::string& error) override {
    size_t written = 0;
    while (written < bytes.size()) {
      // pwrite may take only part: if 4 of 10 bytes at offset 100 are written, the next round
      // writes 6 at 104.
      ssize_t n = pwrite(fd_, bytes.data() + written, bytes.size() - written,
                         static_cast<off_t>(offset + static_cast<int64_t>(written)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A return of 0 sets no errno, so EIO stands in.
        error = std::strerror(n < 0 ? errno : EIO);
        return false;
      }
      written += static_cast<size_t>(n);
    }
    return true;
  }

  int64_t Size() override {
    struct stat info {};
    return fstat(fd_, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
  }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, std::string& error) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixOutputFile>(fd);
}

}  // namespace ravonde
