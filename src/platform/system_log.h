#pragma once

#include <string>

namespace ravonde {

enum class SystemLogType { kError, kWarning };

// The system's event log. Every entry comes from the source "kavelo." + source, so that an
// operator can filter the program's entries by step. On Linux this is syslog(3) with that
// identifier and LOG_ERR or LOG_WARNING.
std::string SystemLogIdentifier(const std::string& source);

// Writes one entry; text is ANSI text and is logged as UTF-8. Safe to call from any thread.
void WriteSystemLog(const std::string& source, const std::string& text, SystemLogType type);

}  // namespace ravonde
