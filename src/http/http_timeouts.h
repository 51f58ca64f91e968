#pragma once

#include <chrono>

namespace ravonde {

// Bounds of one request, so that none waits for ever on a host that is down or silent. Callers
// change only what they have a reason to. The connect and stall bounds always hold (zero takes
// the default); the whole transfer may be left unbounded (zero) for as long as bytes keep
// arriving: a large download, a slow service reply.
struct HttpTimeouts {
  std::chrono::milliseconds connect{10000};
  std::chrono::milliseconds whole{30000};
  // Fewer than one byte a second for this long ends the transfer.
  std::chrono::seconds stall{15};
};

}  // namespace ravonde
