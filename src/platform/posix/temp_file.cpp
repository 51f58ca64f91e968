/*
 * Creates uniquely named temporary files and finds the folder for them.
 */
#include "platform/temp_file.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/folders.h"

namespace ravonde {

std::string CreateTempFile(const std::string& folder, const std::string& prefix) {
  // Nothing is put between folder and prefix: folder must end in "/", or its last part would
  // become the start of the file name.
  std::string pattern = folder + prefix + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkstemp creates the file with mode 0600.
  int fd = mkstemp(buffer.data());
  if (fd < 0) return {};
  close(fd);
  return buffer.data();
}

std::string GetTempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace ravonde
