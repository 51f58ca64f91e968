/*
 * Forwards each request to the wrapped shell; when that returns false, an error box names the
 * target and the false still goes on to the caller.
 */
#include "ui/reporting_shell.h"

#include "base/codepage.h"
#include "ui/message_box_presenter.h"

namespace ravonde {
namespace {

std::string NoOpenerText(const std::string& what, const std::string& target) {
  return Ansi(what) + target + Ansi("\r\n\r\n系统没有可以打开它的程序（xdg-open），请自行打开。");
}

}  // namespace

bool ReportingShell::OpenWebAddress(const std::string& url) {
  if (shell_.OpenWebAddress(url)) return true;
  ShowMessageBox(boxes_, NoOpenerText("无法打开网址：", url), kMessageError, kButtonOk);
  return false;
}

bool ReportingShell::OpenFolder(const std::string& folder) {
  if (shell_.OpenFolder(folder)) return true;
  // The folder is converted from UTF-8 to match the ANSI message, unlike the address above.
  ShowMessageBox(boxes_, NoOpenerText("无法打开文件夹：", Utf8ToAnsiText(folder)), kMessageError,
                 kButtonOk);
  return false;
}

Shell& DesktopShell() {
  static ReportingShell shell(NativeShell(), QtMessageBoxes());
  return shell;
}

}  // namespace ravonde
