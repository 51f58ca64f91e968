/*
 * Runs xclip as a separate client of the X display, either to its end for its output or left
 * running as the clipboard's owner. Waiting is done in nested event loops, and OfferOnClipboard
 * hands back its process only once OwnedElsewhere has seen the change of owner.
 */
#include "xclip.h"

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QMimeData>
#include <QTimer>

namespace ravonde::testing {

std::optional<QByteArray> RunXclip(const QStringList& arguments, const QByteArray& input) {
  QProcess xclip;
  xclip.start("xclip", QStringList{"-selection", "clipboard"} + arguments);
  if (!xclip.waitForStarted(5000)) return std::nullopt;
  if (!input.isEmpty()) xclip.write(input);
  // Without the end of input, xclip -i would go on reading; the channel closes only after the
  // pending bytes are written.
  xclip.closeWriteChannel();
  QEventLoop loop;
  QObject::connect(&xclip, &QProcess::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  // The loop ends on either signal, so a process still running here means that the timer fired
  // first.
  if (xclip.state() != QProcess::NotRunning) {
    xclip.kill();
    xclip.waitForFinished();
    return std::nullopt;
  }
  if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0) return std::nullopt;
  return xclip.readAllStandardOutput();
}

std::optional<QByteArray> ReadTarget(const char* target) {
  return RunXclip({"-t", target, "-o"});
}

bool OwnedElsewhere() {
  for (int i = 0; i < 100; ++i) {
    // Not owning the clipboard is not enough, since that also holds when nobody does; some format
    // must be on offer too.
    if (!QApplication::clipboard()->ownsClipboard() &&
        !QApplication::clipboard()->mimeData()->formats().isEmpty()) {
      return true;
    }
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return false;
}

std::unique_ptr<QProcess> OfferOnClipboard(const QByteArray& bytes, const char* target) {
  auto xclip = std::make_unique<QProcess>();
  // With -quiet xclip stays in the foreground, so this QProcess remains the one serving the
  // selection and killing it ends the offer.
  QStringList arguments{"-selection", "clipboard", "-quiet"};
  if (target != nullptr) arguments << "-t" << target;
  xclip->start("xclip", arguments << "-i");
  if (!xclip->waitForStarted(5000)) return nullptr;
  xclip->write(bytes);
  xclip->closeWriteChannel();
  if (!OwnedElsewhere()) {
    xclip->kill();
    xclip->waitForFinished();
    return nullptr;
  }
  return xclip;
}

}  // namespace ravonde::testing
