#include "stop_watcher.h"

#include <windows.h>

#include <string>
#include <thread>

namespace ravonde::service {
namespace {

// Held while the server is being stopped, so that the server outlives that use.
CRITICAL_SECTION lock;
httplib::Server* watched = nullptr;
// Set when the server has stopped and the watcher is gone.
HANDLE stopped = nullptr;

void StopServer() {
  EnterCriticalSection(&lock);
  if (watched != nullptr) {
    // stop() does nothing before the accept loop runs.
    for (int waited = 0; !watched->is_running() && waited < 5000; ++waited) Sleep(1);
    watched->stop();
  }
  LeaveCriticalSection(&lock);
}

// The system calls this on a thread of its own. It ends the process when the handler of a
// close, logoff or shutdown returns: that handler waits, a bounded time, for the server to stop.
BOOL WINAPI OnControl(DWORD event) {
  StopServer();
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) WaitForSingleObject(stopped, 4000);
  return TRUE;
}

std::thread requests;

}  // namespace

StopWatcher::StopWatcher(httplib::Server& server) {
  InitializeCriticalSection(&lock);
  stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  watched = &server;
  SetConsoleCtrlHandler(OnControl, TRUE);
  // A program without a console to send events to (a service manager's wrapper, a test) asks
  // for the same stop through an event named after the process.
  const std::wstring name =
      L"Local\\ravonde-service-stop-" + std::to_wstring(GetCurrentProcessId());
  HANDLE request = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
  if (request != nullptr) {
    requests = std::thread([request] {
      const HANDLE either[] = {request, stopped};
      if (WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0) StopServer();
      CloseHandle(request);
    });
  }
}

StopWatcher::~StopWatcher() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  EnterCriticalSection(&lock);
  watched = nullptr;
  LeaveCriticalSection(&lock);
  SetEvent(stopped);
  if (requests.joinable()) requests.join();
}

}  // namespace ravonde::service
