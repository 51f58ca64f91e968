#pragma once

#include <httplib.h>

namespace ravonde::service {

// Stops the server in order when the system asks the process to end: SIGINT or SIGTERM on
// POSIX, a console control event (Ctrl+C, Ctrl+Break, the console closed, logoff, shutdown) on
// Windows, or there the event "Local\ravonde-service-stop-PID" set by another program. One per
// process, for as long as the server runs.
class StopWatcher {
 public:
  explicit StopWatcher(httplib::Server& server);
  ~StopWatcher();
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;
};

}  // namespace ravonde::service
