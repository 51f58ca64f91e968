/*
 * Brings callbacks to the application object's thread through its event queue, and lets a caller
 * wait while events are still handled. Without an application object there is no queue, so
 * RunBlocking and Post call the function directly on the current thread.
 */
#include "ui/qt_dispatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace ravonde {

void QtUiDispatcher::RunBlocking(const std::function<void()>& fn) {
  QCoreApplication* app = QCoreApplication::instance();
  // A blocking queued call to the own thread would wait for itself forever.
  if (app == nullptr || QThread::currentThread() == app->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(
      app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

void QtUiDispatcher::Post(std::function<void()> fn) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    fn();
    return;
  }
  // Queued even from the user-interface thread, so fn runs only after control returns to the event
  // loop.
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

bool QtUiDispatcher::OnUiThread() const {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

void QtUiDispatcher::WaitPumping(int milliseconds) {
  if (milliseconds <= 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return;
  }
  // A nested loop that ends when the time is up: it sleeps while nothing happens instead of
  // spinning, and wakes for every message.
  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::AllEvents);
  // Should the loop end early, say after 40 of 100 ms, the remaining 60 are pumped here.
  while (clock.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents,
                                    static_cast<int>(milliseconds - clock.elapsed()));
  }
}

QtUiDispatcher& QtDispatcher() {
  static QtUiDispatcher dispatcher;
  return dispatcher;
}

void WaitPumping(int milliseconds) {
  QtDispatcher().WaitPumping(milliseconds);
}

}  // namespace ravonde
