/*
 * Hashes a file in 64 KiB pieces, so that memory use does not grow with its size.
 */
#include "platform/file_digest.h"

#include <array>
#include <fstream>
#include <vector>

#include "base/file_path.h"
#include "platform/sha256.h"

namespace ravonde {

std::string FileSha256(const std::string& path) {
  std::ifstream in(FilePath(path), std::ios::binary);
  if (!in) return {};
  Sha256 hash;
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read may fall short and fail the stream, yet its gcount bytes still belong to the
    // hash.
    if (in.gcount() > 0 && !hash.Update(buffer.data(), static_cast<size_t>(in.gcount()))) {
      return {};
    }
  }
  std::array<unsigned char, 32> digest;
  // Reaching the end also stops the loop; bad() tells a read error from it.
  if (in.bad() || !hash.Final(digest)) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 15];
  }
  return hex;
}

}  // namespace ravonde
