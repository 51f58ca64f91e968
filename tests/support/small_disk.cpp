#include "support/small_disk.h"

#include <sys/mount.h>
#include <unistd.h>

namespace ravonde::testing {

SmallDisk::SmallDisk(const std::filesystem::path& folder, const std::string& size) : path_(folder) {
  std::filesystem::create_directories(path_);
  const std::string options = "size=" + size;
  mounted_ = geteuid() == 0 &&
             mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
}

}  // namespace ravonde::testing
