#include "platform/system_log.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace ravonde {

void WriteSystemLog(const std::string& source, const std::string& text, SystemLogType type) {
  // Each entry registers its source anew: the handles are cheap and any thread may log.
  HANDLE log = RegisterEventSourceW(nullptr, win32::Wide(SystemLogIdentifier(source)).c_str());
  if (log == nullptr) return;
  const std::wstring message = win32::AnsiToWide(text);
  LPCWSTR strings[] = {message.c_str()};
  ReportEventW(log, type == SystemLogType::kError ? EVENTLOG_ERROR_TYPE : EVENTLOG_WARNING_TYPE, 0,
               0, nullptr, 1, 0, strings, nullptr);
  DeregisterEventSource(log);
}

}  // namespace ravonde
