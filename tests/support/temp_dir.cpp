/*
 * Gives tests a scratch folder of their own, whole-file reads and writes, and the source folder
 * named by the environment. TempDir claims a name by creating the folder, and its destructor
 * removes the tree. A file that cannot be opened or a variable that is not set is reported by
 * throwing std::runtime_error.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "base/file_path.h"

namespace ravonde::testing {

TempDir::TempDir() {
  const std::string prefix = "ravonde-test-";
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = std::filesystem::temp_directory_path() /
                                      FilePath(prefix + std::to_string(random() % 1000000000));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so a name in use leads to
    // another draw, up to 100 in all, and two tests do not end up sharing a folder.
    if (std::filesystem::create_directory(candidate, error)) {
      std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, error);
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

std::string TempDir::folder() const {
  return PathText(path_) + "/";
}

TempDir::~TempDir() {
  // The error_code form reports a failed removal instead of throwing; an exception leaving a
  // destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes) {
  // Binary mode keeps the bytes as given; in text mode on Windows "\r\n" would be written as
  // "\r\r\n".
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path SourceDir() {
  const char* dir = std::getenv("RAVONDE_SOURCE_DIR");
  if (dir == nullptr) throw std::runtime_error("RAVONDE_SOURCE_DIR is not set");
  return dir;
}

}  // namespace ravonde::testing
