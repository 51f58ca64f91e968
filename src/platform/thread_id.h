#pragma once

namespace ravonde {

// The system's number for the calling thread, as its tools (ps, top, the system log) show it.
long CurrentThreadId();

}  // namespace ravonde
