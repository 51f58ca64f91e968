/*
 * Settles the caption of a message box, hands the box to a presenter, and supplies the presenter
 * that prints to standard error. ShowMessageBox fills in an empty caption before the call, so
 * presenters need no defaults of their own.
 */
#include "base/message_box.h"

#include <atomic>
#include <cstdio>

#include "base/codepage.h"

namespace ravonde {
namespace {

// The order of the tests decides: Yes, No and Cancel (11) give kIdYes, OK and Cancel (12) give
// kIdOk. A set without a known button counts as OK.
int FirstButton(unsigned buttons) {
  if (buttons & kButtonYes) return kIdYes;
  if (buttons & kButtonOk) return kIdOk;
  if (buttons & kButtonNo) return kIdNo;
  if (buttons & kButtonCancel) return kIdCancel;
  return kIdOk;
}

}  // namespace

int TerminalMessageBoxPresenter::Present(const std::string& text, MessageKind, unsigned buttons,
                                         const std::string& caption) {
  std::string line = AnsiToUtf8Text("[" + caption + "] " + text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return FirstButton(buttons);
}

std::string DefaultMessageCaption(MessageKind kind) {
  switch (kind) {
    case kMessageWarning:
      return Ansi("警告");
    case kMessageError:
      return Ansi("错误");
    case kMessageInformation:
      return Ansi("信息");
    case kMessageQuestion:
      return Ansi("询问");
    case kMessagePlain:
      break;
  }
  // Plain boxes and values outside the enum get the title, which is ASCII and needs no conversion.
  return "Ravonde";
}

int ShowMessageBox(MessageBoxPresenter& presenter, const std::string& text, MessageKind kind,
                   unsigned buttons, const std::string& caption) {
  return presenter.Present(text, kind, buttons,
                           caption.empty() ? DefaultMessageCaption(kind) : caption);
}

}  // namespace ravonde
