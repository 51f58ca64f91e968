#include "platform/thread_id.h"

#include <unistd.h>

namespace ravonde {

long CurrentThreadId() {
  return static_cast<long>(gettid());
}

}  // namespace ravonde
