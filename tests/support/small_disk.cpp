#include "support/small_disk.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace ravonde::testing {

SmallDisk::SmallDisk(const std::filesystem::path& folder, const std::string& size) : path_(folder) {
  std::filesystem::create_directories(path_);
#ifdef _WIN32
  // No small disk to mount on Windows: the tests that need one skip.
  (void)size;
#else
  const std::string options = "size=" + size;
  mounted_ = geteuid() == 0 &&
             mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
#endif
}

SmallDisk::~SmallDisk() {
#ifndef _WIN32
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
#endif
}

}  // namespace ravonde::testing
