#pragma once

#include <string>
#include <string_view>

namespace ravonde {

// Puts the file `from` in the place of `to` in one step: a reader, a crash or a power cut sees
// the old file or the new one, whole. `from` is flushed to the disk first and must be in the same
// folder. On failure, false with the system's reason in error; `to` is as it was.
bool MoveFileOver(const std::string& from, const std::string& to, std::string& error);

// Writes bytes as the new content of the file at path: into a temporary file beside it, flushed,
// then put in its place with MoveFileOver. A full disk or a kill midway leaves the old file whole.
bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace ravonde
