#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace ravonde {

// Levels of a line in the conversion page's log.
enum ConverLogLevel : int {
  kLogProgress = 1,
  kLogResult = 2,
  kLogFailure = 3,
};

struct ConverLogEntry {
  std::string message;  // ANSI text
  int level = kLogProgress;

  friend bool operator==(const ConverLogEntry&, const ConverLogEntry&) = default;
};

// The log list of the conversion page, kept across runs: the newest line first, at most
// kMaxEntries lines.
class TConverLog {
 public:
  static constexpr size_t kMaxEntries = 100;

  // Puts the line first and drops the oldest ones beyond kMaxEntries.
  void Add(const std::string& message, int level);
  const std::deque<ConverLogEntry>& Entries() const { return entries_; }

 private:
  std::deque<ConverLogEntry> entries_;
};

}  // namespace ravonde
