#pragma once

#include <filesystem>
#include <string>

namespace ravonde::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder as text with a trailing separator, the way the program holds folders.
  std::string folder() const;

 private:
  std::filesystem::path path_;
};

std::string ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes);

// The project's source folder (for sample files), from the test environment.
std::filesystem::path SourceDir();

}  // namespace ravonde::testing
