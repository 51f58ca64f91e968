// Group sending from the main window: the window steps aside while QQ's chats get the keys,
// keeps painting during the waits, the progress goes to the conversion page's log and the outcome
// to the status area.
#include <random>

#include "app/session.h"
#include "base/codepage.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "conversion/pipeline.h"
#include "platform/desktop_devices.h"
#include "platform/folders.h"
#include "sending/group_sending.h"
#include "sending/qq_rich_edit.h"
#include "store/member_session.h"
#include "ui/main_window.h"
#include "ui/pages/link_page.h"
#include "ui/qt_text.h"

namespace ravonde {
namespace {

class MainWindowSendingView : public SendingView {
 public:
  MainWindowSendingView(TForm_Main& window, UiDispatcher& ui) : window_(window), ui_(ui) {}

  void Log(const std::string& text, int kind) override {
    window_.PageLink->Pipeline().ConverLog(text, kind);
  }
  void Wait(int milliseconds) override { ui_.WaitPumping(milliseconds); }
  void MinimiseProgram() override { window_.showMinimized(); }
  void RestoreProgram() override { window_.showNormal(); }
  void BringMainWindowToTop() override {
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
  }
  void Finished(const std::string& summary, size_t sent, size_t failed) override {
    window_.ShowSendingResult(summary, sent, failed);
  }

 private:
  TForm_Main& window_;
  UiDispatcher& ui_;
};

}  // namespace

void TForm_Main::ShowStatus(const QString& shown, const QString& whole, bool failure) {
  Label_sending->setText(shown);
  Label_sending->setStyleSheet(failure ? QStringLiteral("color: #C02020;") : QString());
  Label_sending->setToolTip(whole);
}

void TForm_Main::ShowSendingResult(const std::string& summary, size_t sent, size_t failed) {
  QString shown = QStringLiteral("群发结束\n已发送 %1 个").arg(sent);
  if (failed > 0) shown += QStringLiteral("\n失败 %1 个").arg(failed);
  ShowStatus(shown, FromAnsi(summary), failed > 0);
  if (failed == 0) return;
  // The failed targets are named in the log (newest first), which a successful conversion left
  // hidden.
  ShowPage(kPageLink);
  PageLink->ShowResultArea(ResultArea::kLog);
  PageLink->ListView1->scrollToTop();
}

bool TForm_Main::SendQQWX(bool sendQQ, bool sendWeixin) {
  TQQRichEdit* content = context_.session.QQRichEdit.get();
  if (content == nullptr || (sender_ && sender_->Sending())) return false;
  if (!sender_) {
    Input* input = context_.devices.OpenInput();
    TopWindows* windows = context_.devices.OpenWindows();
    if (input == nullptr || windows == nullptr) {
      ShowMessageBox(context_.messageBoxes, Ansi("无法向其他程序的窗口发送按键，群发没有进行。"),
                     kMessageError, kButtonOk);
      return false;
    }
    sendingView_ = std::make_unique<MainWindowSendingView>(*this, context_.ui);
    sender_ = std::make_unique<GroupSender>(
        *content, context_.member,
        SendingDevices{*input, *windows, context_.devices.ShortcutLauncher(), context_.clipboard},
        *sendingView_, ProgramFolder(context_.settings), std::random_device{}());
  }
  const bool anyTarget = (sendQQ && !sender_->QQTargets().empty()) ||
                         (sendWeixin && !context_.member.WeixinTargets.empty());
  if ((sendQQ || sendWeixin) && !anyTarget) {
    ShowMessageBox(context_.messageBoxes, Ansi("尚未设置要发送的QQ群或微信聊天，新内容没有发送。"),
                   kMessageWarning, kButtonOk);
    return false;
  }
  // The waits let the window answer; nothing on its pages may change the content meanwhile.
  Notebook1->setEnabled(false);
  sender_->SendQQWX(sendQQ, sendWeixin);
  Notebook1->setEnabled(true);
  return false;
}

}  // namespace ravonde
