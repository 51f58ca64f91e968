#pragma once

#include <string>

namespace ravonde {

// The program-wide message box. The core only describes the box; a presenter shows it: the
// desktop program with its own windows, the command-line tool on standard error, tests by
// recording what they were asked.

enum MessageKind : int {
  kMessageWarning = 0,
  kMessageError = 1,
  kMessageInformation = 2,
  kMessageQuestion = 3,
  kMessagePlain = 4,
};

// Button sets (combined with |): Yes+No, Yes+No+Cancel, OK, OK+Cancel.
enum MessageButtons : unsigned {
  kButtonYes = 1,
  kButtonNo = 2,
  kButtonOk = 4,
  kButtonCancel = 8,
};

// What ShowMessageBox returns: the platform's ids of the pressed button.
enum MessageResult : int {
  kIdOk = 1,
  kIdCancel = 2,
  kIdYes = 6,
  kIdNo = 7,
};

class MessageBoxPresenter {
 public:
  virtual ~MessageBoxPresenter() = default;
  // text and caption are ANSI text; the caption is already resolved (never empty).
  virtual int Present(const std::string& text, MessageKind kind, unsigned buttons,
                      const std::string& caption) = 0;
};

// The presenter of programs without windows: writes the box to standard error and answers with
// the first button of its layout.
class TerminalMessageBoxPresenter : public MessageBoxPresenter {
 public:
  int Present(const std::string& text, MessageKind kind, unsigned buttons,
              const std::string& caption) override;
};

// The caption a kind gets when none is given ("警告", "错误", "信息", "询问", the application
// title), as ANSI text.
std::string DefaultMessageCaption(MessageKind kind);

// Shows a box through the presenter (the context's) and returns the id of the button pressed. An
// empty caption selects the kind's default.
int ShowMessageBox(MessageBoxPresenter& presenter, const std::string& text, MessageKind kind,
                   unsigned buttons, const std::string& caption = "");

}  // namespace ravonde
