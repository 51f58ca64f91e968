#pragma once

namespace ravonde {

// The trace of the start-up at debug level (category "ravonde.startup", off unless
// QT_LOGGING_RULES="ravonde.startup.debug=true"): each step with the milliseconds since main
// began, to see where the time to the welcome window goes.
void TraceStartup(const char* step);

}  // namespace ravonde
