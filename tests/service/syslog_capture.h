#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace ravonde::testing {

// Reads back what the program writes to the system log. When nobody holds /dev/log (no syslog
// daemon, as on CI machines) it binds a datagram socket there and receives the entries itself;
// when a daemon holds it, it reads the journal.
class SyslogCapture {
 public:
  enum class Mode { kSocket, kJournal, kNone };
  struct Entry {
    int priority = -1;  // severity, LOG_ERR or LOG_WARNING
    std::string identifier;
    std::string text;
  };

  SyslogCapture();
  ~SyslogCapture();
  SyslogCapture(const SyslogCapture&) = delete;
  SyslogCapture& operator=(const SyslogCapture&) = delete;

  Mode mode() const { return mode_; }
  bool logFree() const { return logFree_; }  // nobody held /dev/log
  const std::string& problem() const { return problem_; }

  // The entries whose text holds marker, waiting up to the time-out for the first one and a
  // little longer for any duplicate.
  std::vector<Entry> EntriesWith(const std::string& marker, std::chrono::milliseconds timeout);

 private:
  std::vector<Entry> ReceiveFromSocket(const std::string& marker,
                                       std::chrono::milliseconds timeout);
  std::vector<Entry> ReadJournal(const std::string& marker, std::chrono::milliseconds timeout);

  Mode mode_ = Mode::kNone;
  bool logFree_ = false;
  std::string problem_;
  int fd_ = -1;
  long long startSeconds_ = 0;
  std::vector<Entry> received_;
};

}  // namespace ravonde::testing
