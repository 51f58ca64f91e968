#include "platform/system_log.h"

#include <syslog.h>

#include <mutex>

#include "base/codepage.h"

namespace ravonde {

void WriteSystemLog(const std::string& source, const std::string& text, SystemLogType type) {
  // openlog keeps the identifier pointer and its state is process-wide: one entry at a time,
  // and the source is released before the identifier goes out of scope.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  const std::string identifier = SystemLogIdentifier(source);
  const std::string message = AnsiToUtf8Text(text);
  openlog(identifier.c_str(), LOG_PID, LOG_USER);
  syslog(type == SystemLogType::kError ? LOG_ERR : LOG_WARNING, "%s", message.c_str());
  closelog();
}

}  // namespace ravonde
