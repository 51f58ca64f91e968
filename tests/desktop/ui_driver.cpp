/*
 * Drives the program's own widgets from inside the test process and ends the process when a test
 * hangs. Everything but the watchdog runs on the GUI thread: waiting means processing events in
 * PumpUntil, and a Script polls its steps from timers, so that they also fire inside the modal
 * loops of the code under test. A tick asks for the next one only after its action has returned,
 * so an action must not block on a window that a later step closes. The watchdog waits on a thread
 * of its own, so a stuck GUI thread cannot hold it up.
 */
#include "ui_driver.h"

#include <signal.h>
#include <unistd.h>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "test_servers.h"

namespace ravonde::testing {

// pred is asked before any event is processed, so a condition that already holds returns at once.
// The time is checked only between rounds; a handler that blocks can make the wait longer than
// timeoutMs.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!pred()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

QWidget* FindWindow(const QString& objectName) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    if (window->objectName() == objectName) return window;
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    for (QWidget* child : window->findChildren<QWidget*>(objectName)) {
      if (child->isVisible()) return child;
    }
  }
  return nullptr;
}

void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

void Hover(QWidget* widget) {
  QPointF centre = widget->rect().center();
  QEnterEvent enter(centre, widget->mapTo(widget->window(), centre), widget->mapToGlobal(centre));
  QCoreApplication::sendEvent(widget, &enter);
}

void Unhover(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &leave);
}

// The indicator sits at the left edge, and the middle of a box wider than its text would miss the
// part that reacts to clicks.
void ClickCheckBox(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

bool Pick(QComboBox* box, int index) {
  box->showPopup();
  QAbstractItemView* view = box->view();
  if (!PumpUntil([&] { return view->isVisible(); }, 5000)) return false;
  // A long list may open scrolled to its current entry.
  view->scrollTo(view->model()->index(index, 0));
  QRect item = view->visualRect(view->model()->index(index, 0));
  // The entry's middle may lie beyond a narrow list: click it in the list's middle.
  const QPoint at(std::min(item.center().x(), view->viewport()->width() / 2), item.center().y());
  // visualRect and the click both use the viewport's coordinates. With an entry 600 pixels wide in
  // a 200 pixel viewport the click lands at x 100, not at 299.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  return PumpUntil([&] { return !view->isVisible(); }, 5000);
}

void ClickLater(QWidget* widget) {
  QTimer::singleShot(0, widget, [widget] { Click(widget); });
}

QMessageBox* VisibleMessageBox() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) return box;
  }
  return nullptr;
}

void TypeText(QWidget* field, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(field, &event);
}

QVariant RunJavaScript(QWebEnginePage* page, const QString& script, int timeoutMs) {
  bool done = false;
  QVariant result;
  page->runJavaScript(script, [&](const QVariant& value) {
    result = value;
    done = true;
  });
  // After a timeout the result is an invalid QVariant.
  PumpUntil([&] { return done; }, timeoutMs);
  return result;
}

bool PageReady(QWebEnginePage* page, const QString& pathPart) {
  if (page == nullptr || page->isLoading()) return false;
  if (!pathPart.isEmpty() && !page->url().path().contains(pathPart)) return false;
  return RunJavaScript(page, "document.readyState", 3000).toString() == "complete";
}

std::string SaveScreenshot(QWidget* window, const std::string& name) {
  // What the screen shows, web pages included (they are not painted by the widget itself).
  window->raise();
  QTest::qWait(300);
  QRect area = window->frameGeometry();
  QPixmap shot = window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  std::filesystem::path folder = BinaryDir() / "screenshots";
  std::filesystem::create_directories(folder);
  std::string file = (folder / (name + ".png")).string();
  shot.save(QString::fromStdString(file), "PNG");
  return file;
}

Script& Script::Then(const std::string& what, Condition condition, Action action, int timeoutMs) {
  steps_.push_back({what, std::move(condition), std::move(action), timeoutMs});
  return *this;
}

void Script::Start() {
  stepStarted_ = QDateTime::currentMSecsSinceEpoch();
  QTimer::singleShot(50, context_.get(), [this] { Tick(); });
}

void Script::Tick() {
  if (Done() || !failure_.empty()) return;
  Step& step = steps_[next_];
  if (step.condition()) {
    // Counted before the action, so Done() is already true while the last action runs, and the
    // next step's time limit includes the time this action takes.
    ++next_;
    stepStarted_ = QDateTime::currentMSecsSinceEpoch();
    if (step.action) step.action();
  } else if (QDateTime::currentMSecsSinceEpoch() - stepStarted_ > step.timeoutMs) {
    failure_ = "timed out waiting: " + step.what;
    // Closing the visible dialogs ends their modal loops; otherwise the action in Run would not
    // return and the failure would not be reported.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) {
        dialog->reject();
      }
    }
    return;
  }
  QTimer::singleShot(50, context_.get(), [this] { Tick(); });
}

std::string Script::Run(const std::function<void()>& action, int timeoutMs) {
  Start();
  // The action may block in modal loops while the ticks go on. timeoutMs counts only from its
  // return.
  action();
  PumpUntil([&] { return Done() || !failure_.empty(); }, timeoutMs);
  if (failure_.empty() && !Done()) return "the script did not finish";
  return failure_;
}

struct Watchdog::State {
  std::mutex mutex;
  std::condition_variable stop;
  bool stopped = false;
  std::thread thread;
};

Watchdog::Watchdog(int seconds) : state_(new State) {
  state_->thread = std::thread([state = state_, seconds] {
    std::unique_lock lock(state->mutex);
    if (!state->stop.wait_for(lock, std::chrono::seconds(seconds),
                              [&] { return state->stopped; })) {
      std::fprintf(stderr, "test hung for %d seconds; ending it and what it started\n", seconds);
      std::fflush(nullptr);
      // The negative id signals the whole process group, this process included, so buffered output
      // is flushed first. _Exit is reached only if the signal did not end the process.
      kill(-getpgrp(), SIGKILL);
      std::_Exit(1);
    }
  });
}

Watchdog::~Watchdog() {
  {
    // The lock is released before the join, for the thread needs the mutex to wake; the state is
    // deleted only after the thread has ended.
    std::lock_guard lock(state_->mutex);
    state_->stopped = true;
  }
  state_->stop.notify_all();
  state_->thread.join();
  delete state_;
}

}  // namespace ravonde::testing
