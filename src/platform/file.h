#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ravonde {

// A file written at given offsets, so that blocks arriving in any order land in their place.
// One write at a time: callers that write from several threads hold a lock around each call.
class OutputFile {
 public:
  // Closes the file.
  virtual ~OutputFile() = default;
  // Writes all of bytes at offset, growing the file as needed. On failure, false and the
  // system's reason in error.
  virtual bool WriteAt(int64_t offset, std::string_view bytes, std::string& error) = 0;
  // The file's size now; -1 when the system cannot tell.
  virtual int64_t Size() = 0;
};

// Creates the file at path for writing, emptying it when it exists. nullptr and the system's
// reason in error when it cannot.
std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, std::string& error);

}  // namespace ravonde
