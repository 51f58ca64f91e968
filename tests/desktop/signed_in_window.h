#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/session.h"
#include "base/context.h"
#include "platform/fake/recording_shell.h"
#include "test_servers.h"
#include "ui/main_window.h"

namespace ravonde::testing {

// The main window of a member signed in to the service and to the simulator's platform, as the
// program has it after its sign-in: the member's material library, his settings with a promotion
// site and ad zone chosen, the shared rich content, and the coupon library when asked for (a new,
// never updated one starts its update as soon as the window is created). Requests to a silent
// platform host end within seconds. The shell records what would be opened. A test of another
// account, or of what a sign-in leaves, signs in its own way (Options::signIn).
class SignedInWindow {
 public:
  static constexpr int32_t kMember = 20240601;
  static constexpr int32_t kSite = 45;
  static constexpr int32_t kZone = 67;

  struct Options {
    bool couponLibrary = false;
    // The platform simulator beside the service.
    bool platform = true;
    // Runs when the servers and the program folder are there, before the window is made (a
    // scenario of the simulator, a file in the program folder).
    std::function<void(DesktopEnvironment& env)> beforeWindow;
    // Signs the member in, in place of the service's sign-in of kMember with the promotion
    // channel chosen; the session has its TAlimama.
    std::function<void(Session& session, const Context& context)> signIn;
    // Runs on the window before it is created and shown (its hooks, its signals).
    std::function<void(TForm_Main& form)> beforeShow;
  };
  SignedInWindow() : SignedInWindow(Options{}) {}
  // Throws std::runtime_error when the sign-in fails.
  explicit SignedInWindow(Options options);
  ~SignedInWindow();
  SignedInWindow(const SignedInWindow&) = delete;
  SignedInWindow& operator=(const SignedInWindow&) = delete;

  DesktopEnvironment& env() { return env_; }
  Session& session() { return *session_; }
  const Context& context() const { return *context_; }
  RecordingShell& shell() { return shell_; }
  TForm_Main& form() { return *form_; }

  // Shows a page through its navigation icon, the window on the screen.
  void ShowPage(int page);
  // Closes the window without the question.
  void Close();
  // Closes the window and signs in again with a new session and window, as the next start of
  // the program does: what the member saved at the close is read again.
  void Restart();

 private:
  void Open();
  void SignInToService();

  const Options options_;
  DesktopEnvironment env_;
  RecordingShell shell_;
  std::unique_ptr<Session> session_;
  std::optional<Context> context_;
  std::unique_ptr<TForm_Main> form_;
};

}  // namespace ravonde::testing
