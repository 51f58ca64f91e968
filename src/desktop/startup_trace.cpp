#include "desktop/startup_trace.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

namespace ravonde {
namespace {

Q_LOGGING_CATEGORY(startupCategory, "ravonde.startup", QtInfoMsg)

}  // namespace

void TraceStartup(const char* step) {
  // Started by the first step, which main takes before anything else.
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  qCDebug(startupCategory, "ravonde: start-up %7.1f ms %s", clock.nsecsElapsed() / 1e6, step);
}

}  // namespace ravonde
