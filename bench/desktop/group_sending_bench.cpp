// Group sending to 20 QQ chats at the fastest speed, on a virtual display with the stand-in chat
// client of the tests: the time from the send to the last chat recording the message, against
// the floor of the waits the sender must keep for them. Prints; asserts nothing.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "platform/input.h"
#include "platform/launcher.h"
#include "platform/top_windows.h"
#include "platform/x11/x11_desktop.h"
#include "sending/group_sending.h"
#include "sending/qq_rich_edit.h"
#include "store/member_session.h"
#include "ui/qt_clipboard.h"
#include "under_xvfb.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTargets = 20;
constexpr int kFastest = 4;

// Waits that keep the display's events flowing: the chats read the clipboard from this process.
class PumpingView : public ravonde::SendingView {
 public:
  void Log(const std::string&, int) override {}
  void Wait(int milliseconds) override {
    QElapsedTimer timer;
    timer.start();
    do {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (timer.elapsed() < milliseconds);
  }
  void MinimiseProgram() override {}
  void RestoreProgram() override {}
  void BringMainWindowToTop() override {}
};

// The times at which the chats recorded a message, milliseconds since the epoch.
std::vector<qint64> RecordedTimes(const fs::path& file) {
  std::vector<qint64> times;
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return times;
  for (const QByteArray& line : in.readAll().split('\n')) {
    if (!line.isEmpty())
      times.push_back(QJsonDocument::fromJson(line).object()["time"].toInteger());
  }
  return times;
}

long PeakKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// The waits before the last chat records: for each target the wait after opening it and the
// one between paste and send; between targets the wait after the send and the pause.
int FloorMilliseconds(int targets, double factor) {
  const int open = static_cast<int>(500 * factor), key = static_cast<int>(300 * factor);
  return targets * (open + key) + (targets - 1) * (key + 500);
}

}  // namespace

int main(int argc, char** argv) {
  if (!bench_desktop::UnderXvfb()) return bench_desktop::RunUnderXvfb(argv);
  QApplication app(argc, argv);
  std::unique_ptr<ravonde::Input> input = ravonde::OpenX11Input();
  std::unique_ptr<ravonde::TopWindows> windows = ravonde::OpenX11Windows();
  if (!input || !windows) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  ravonde::QtClipboard clipboard;
  const int floor = FloorMilliseconds(kTargets, ravonde::GroupSender::QQSpeedFactor(kFastest));
  std::printf("group sending: %d QQ chats at the fastest speed; floor of the waits %d ms\n",
              kTargets, floor);

  for (const char* run : {"first", "second"}) {
    const fs::path folder =
        fs::temp_directory_path() / ("ravonde-send-bench-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "QQLink");
    fs::create_directories(folder / "record");
    const fs::path record = folder / "record" / "arrivals.jsonl";
    for (int i = 0; i < kTargets; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "group%02d", i);
      std::ofstream(folder / "QQLink" / (std::string(name) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" CHAT_STANDIN " --qq "
          << name << " --record " << record.string() << "\n";
    }

    ravonde::TQQRichEdit content(clipboard);
    content.SetText(ravonde::Ansi("夏季爆款连衣裙 券后 59 元\r\n领券：https://s.example/x"));
    ravonde::MemberSession member;
    member.Settings.QQSpeed = kFastest;
    PumpingView view;
    ravonde::GroupSender sender(
        content, member,
        ravonde::SendingDevices{*input, *windows, ravonde::NativeLauncher(), clipboard}, view,
        folder.string() + "/", 1);

    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    sender.SendQQWX(true, false);
    const std::vector<qint64> times = RecordedTimes(record);
    if (static_cast<int>(times.size()) != kTargets) {
      std::printf("%-6s run: only %zu of %d chats recorded the message\n", run, times.size(),
                  kTargets);
    } else {
      const qint64 ours = times.back() - start;
      std::printf("%-6s run: last chat recorded after %lld ms; ours / floor = %.3f\n", run,
                  static_cast<long long>(ours), static_cast<double>(ours) / floor);
    }
    // The stand-ins end when their record folder is gone.
    fs::remove_all(folder);
    view.Wait(1500);
  }
  std::printf("peak memory of the sending process: %ld MiB\n", PeakKb() / 1024);
  return 0;
}
