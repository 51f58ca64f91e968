/*
 * Replaces a file by way of a finished copy, so that a failed write leaves the old contents in
 * place. WriteFileReplacing writes and flushes path + ".new", then MoveFileOver flushes it again
 * by name and renames it over the target. The flush comes before the rename so that the new name
 * does not come to stand for data not yet on disk.
 */
#include "platform/replace_file.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace ravonde {
namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

// Falls back on the number, as in "error 5", when the system has no text for the code.
std::string Reason(DWORD code) {
  char* text = nullptr;
  DWORD n = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = n > 0 ? std::string(text, n) : "error " + std::to_string(code);
  LocalFree(text);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.pop_back();
  return reason;
}

bool FlushFile(const std::wstring& path, std::string& error) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = Reason(GetLastError());
    return false;
  }
  bool ok = FlushFileBuffers(file) != 0;
  // The code is read before CloseHandle, which could change it.
  if (!ok) error = Reason(GetLastError());
  CloseHandle(file);
  return ok;
}

}  // namespace

bool MoveFileOver(const std::string& from, const std::string& to, std::string& error) {
  const std::wstring source = Wide(from);
  const std::wstring target = Wide(to);
  if (!FlushFile(source, error)) return false;
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails.
  if (MoveFileExW(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
    error = Reason(GetLastError());
    return false;
  }
  return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view bytes, std::string& error) {
  const std::string temporary = path + ".new";
  const std::wstring name = Wide(temporary);
  // Nothing is shared, so a second writer of the same path fails here while the first is at work.
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = Reason(GetLastError());
    return false;
  }
  bool ok = true;
  size_t written = 0;
  while (ok && written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
    DWORD n = 0;
    // A write of no bytes counts as failure, or the loop would not end.
    ok = WriteFile(file, bytes.data() + written, chunk, &n, nullptr) != 0 && n > 0;
    written += n;
  }
  if (ok) ok = FlushFileBuffers(file) != 0;
  if (!ok) error = Reason(GetLastError());
  // The handle has to be closed before the move, because FlushFile could not open the unshared
  // file.
  CloseHandle(file);
  if (ok) ok = MoveFileOver(temporary, path, error);
  if (!ok) DeleteFileW(name.c_str());
  return ok;
}

}  // namespace ravonde
