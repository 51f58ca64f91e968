/*
 * Counts X errors while a trap lives by swapping Xlib's process-wide error handler, with a mutex
 * held from constructor to destructor.
 */
#include "platform/x11/x11_connection.h"

#include <mutex>

namespace ravonde::x11 {
namespace {

std::mutex trapLock;
int trappedErrors = 0;

int CountError(Display*, XErrorEvent*) {
  ++trappedErrors;
  return 0;
}

}  // namespace

ErrorTrap::ErrorTrap(Display* display) : display_(display) {
  trapLock.lock();
  // Flushes out errors of earlier requests, so they reach the previous handler.
  XSync(display_, False);
  trappedErrors = 0;
  previous_ = XSetErrorHandler(CountError);
}

ErrorTrap::~ErrorTrap() {
  XSync(display_, False);
  XSetErrorHandler(previous_);
  trapLock.unlock();
}

bool ErrorTrap::Failed() {
  XSync(display_, False);
  return trappedErrors != 0;
}

}  // namespace ravonde::x11
