/*
 * Tells from the visible flag of the process's window station; a station whose flags cannot be
 * read counts as visible.
 */
#include "platform/win32/desktop.h"

#include <windows.h>

namespace ravonde::win32 {

bool HasDesktop() {
  HWINSTA station = GetProcessWindowStation();
  if (station == nullptr) return false;
  USEROBJECTFLAGS flags{};
  if (!GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) return true;
  return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace ravonde::win32
