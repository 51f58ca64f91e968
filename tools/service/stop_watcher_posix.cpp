#include "stop_watcher.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ravonde::service {
namespace {

// The signals are blocked in every thread and taken by this one, so that the server shuts down
// in order.
struct Watch {
  sigset_t signals{};
  std::atomic<bool> leaving{false};
  std::thread thread;
};
Watch watch;

}  // namespace

StopWatcher::StopWatcher(httplib::Server& server) {
  sigemptyset(&watch.signals);
  sigaddset(&watch.signals, SIGINT);
  sigaddset(&watch.signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &watch.signals, nullptr);
  watch.thread = std::thread([&server] {
    int signal = 0;
    sigwait(&watch.signals, &signal);
    // stop() does nothing before the accept loop runs.
    while (!watch.leaving && !server.is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.stop();
  });
}

StopWatcher::~StopWatcher() {
  watch.leaving = true;
  pthread_kill(watch.thread.native_handle(), SIGTERM);  // wakes the watcher if no signal came
  watch.thread.join();
}

}  // namespace ravonde::service
