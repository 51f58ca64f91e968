#include "platform/thread_id.h"

#include <windows.h>

namespace ravonde {

long CurrentThreadId() {
  return static_cast<long>(GetCurrentThreadId());
}

}  // namespace ravonde
