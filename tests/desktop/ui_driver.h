#pragma once

#include <QApplication>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QMessageBox;
class QWebEnginePage;

namespace ravonde::testing {

// Processes events until pred() holds; false after timeoutMs.
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 30000);

// The visible top-level window with that object name, or the first visible child of that name in
// any visible top-level window; nullptr when there is none.
QWidget* FindWindow(const QString& objectName);
template <typename T>
T* FindWidget(QWidget* root, const QString& objectName) {
  return root == nullptr ? nullptr : root->findChild<T*>(objectName);
}

// A left click in the middle of the widget, as the user makes it.
void Click(QWidget* widget);
// The mouse entering and leaving a widget.
void Hover(QWidget* widget);
void Unhover(QWidget* widget);

// A check box clicked on its indicator, where the user clicks it.
void ClickCheckBox(QCheckBox* box);
// Picks an entry of a drop-down list as the user does: open the list, click the entry. False
// when the list did not open or close.
bool Pick(QComboBox* box, int index);
// Clicks from the event loop: the click opens a modal window, and the caller goes on meanwhile.
void ClickLater(QWidget* widget);

// The message box on the screen; nullptr when there is none.
QMessageBox* VisibleMessageBox();
// Types text as an input method commits it: Chinese text comes that way, not as key codes.
void TypeText(QWidget* field, const QString& text);

// Runs a script in the page and waits for its value.
QVariant RunJavaScript(QWebEnginePage* page, const QString& script, int timeoutMs = 15000);

// True once the page finished a load with the url's path containing pathPart and the document is
// complete.
bool PageReady(QWebEnginePage* page, const QString& pathPart = QString());

// Saves what the screen shows of the window as screenshots/<name>.png below the build folder;
// the file's path.
std::string SaveScreenshot(QWidget* window, const std::string& name);

// Steps that drive the windows while the code under test runs modal loops: each waits for its
// condition, then acts. A step that waits too long fails the script and closes every window, so
// that the code under test returns.
class Script {
 public:
  using Condition = std::function<bool()>;
  using Action = std::function<void()>;

  Script& Then(const std::string& what, Condition condition, Action action = nullptr,
               int timeoutMs = 60000);
  // Starts running the steps from the event loop.
  void Start();
  // Starts the steps, runs action (which may open modal windows) and waits until the steps are
  // done or failed; the failure, empty when they ran through.
  std::string Run(const std::function<void()>& action, int timeoutMs = 60000);
  bool Done() const { return next_ >= steps_.size(); }
  const std::string& Failure() const { return failure_; }

 private:
  struct Step {
    std::string what;
    Condition condition;
    Action action;
    int timeoutMs;
  };
  void Tick();

  std::vector<Step> steps_;
  size_t next_ = 0;
  qint64 stepStarted_ = 0;
  std::string failure_;
  // Receives the script's timers, so that none fires after the script is gone.
  std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

// Ends the test process when a test hangs: a failure is printed and the test, with every process
// it started, ends.
class Watchdog {
 public:
  explicit Watchdog(int seconds);
  ~Watchdog();

 private:
  struct State;
  State* state_;
};

}  // namespace ravonde::testing
