#pragma once

#include <filesystem>
#include <string>

namespace ravonde::testing {

// A tmpfs of `size` (mount's form: "1m", "512k") mounted at a folder for the life of the object:
// a disk that a test really fills. Mounting needs root (as in CI); without it mounted() is false
// and the test skips.
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& folder, const std::string& size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return path_; }
  // The folder with a trailing "/".
  std::string folder() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
  bool mounted_ = false;
};

}  // namespace ravonde::testing
