/*
 * Reads a whole file into memory in 64 KB chunks, stopping at its end, at an error or once more
 * than limit bytes are held.
 */
#include "base/small_file.h"
#include "base/file_path.h"

#include <fstream>

namespace ravonde {

std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit) {
  std::ifstream in(FilePath(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes;
  char chunk[65536];
  while (in && bytes.size() <= limit) {
    in.read(chunk, sizeof chunk);
    bytes.append(chunk, static_cast<size_t>(in.gcount()));
  }
  // Reaching the end sets only eofbit and failbit, so bad() singles out real read errors; exactly
  // limit bytes still pass.
  if (in.bad() || bytes.size() > limit) return std::nullopt;
  return bytes;
}

}  // namespace ravonde
