/*
 * Creates a file and writes blocks of bytes at given offsets in it. CreateOutputFile empties a
 * file that exists and hands the open handle to the object it returns, which closes it when
 * destroyed.
 */
#include "platform/file.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide.h"

namespace ravonde {
namespace {

class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE file) : file_(file) {}
  ~Win32OutputFile() override { CloseHandle(file_); }
  // A copy would close the same handle a second time.
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  // Writes in pieces of at most 1 GiB, since WriteFile counts in a DWORD. On failure the pieces
  // already written stay in the file.
  bool WriteAt(int64_t offset, std::string_view bytes, std::string& error) override {
    size_t written = 0;
    while (written < bytes.size()) {
      // The offset of a write on a handle opened for synchronous use goes in the OVERLAPPED.
      const uint64_t at = static_cast<uint64_t>(offset) + written;
      OVERLAPPED place{};
      // The offset is split in halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
      place.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
      place.OffsetHigh = static_cast<DWORD>(at >> 32);
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
      DWORD done = 0;
      if (!WriteFile(file_, bytes.data() + written, chunk, &done, &place)) {
        error = win32::ErrorText(GetLastError());
        return false;
      }
      // A write that succeeds with no bytes would otherwise repeat forever.
      if (done == 0) {
        error = win32::ErrorText(ERROR_WRITE_FAULT);
        return false;
      }
      written += done;
    }
    return true;
  }

  // Gives -1 when the system cannot tell the size.
  int64_t Size() override {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file_, &size) ? static_cast<int64_t>(size.QuadPart) : -1;
  }

 private:
  HANDLE file_;
};

}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, std::string& error) {
  HANDLE file = CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = win32::ErrorText(GetLastError());
    return nullptr;
  }
  return std::make_unique<Win32OutputFile>(file);
}

}  // namespace ravonde
