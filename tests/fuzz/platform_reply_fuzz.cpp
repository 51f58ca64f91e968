// Arbitrary bytes as a reply of the platform (ANSI text, as PlatformRequest gives it): the
// envelope is unwrapped without a crash into one of its documented shapes, and the fields read
// from it keep their forms. A bad envelope is reported; the report goes nowhere here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "alimama/cookie_capture.h"
#include "alimama/platform_request.h"
#include "alimama/reply_fields.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/json.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/no_desktop.h"
#include "platform/fake/recording_shell.h"
#include "service/crash_report.h"

namespace {

struct Quiet : ravonde::CrashPresenter, ravonde::MessageBoxPresenter {
  void Present(const ravonde::CrashReport&) override { ++reports; }
  int Present(const std::string&, ravonde::MessageKind, unsigned, const std::string&) override {
    return 0;
  }
  int reports = 0;
};
Quiet quiet;

// No window waits on the fuzzer's thread: the report's request runs on it directly, not on a
// thread of its own while this one pumps.
struct NoUiThread : ravonde::UiDispatcher {
  void RunBlocking(const std::function<void()>& fn) override { fn(); }
  void Post(std::function<void()> fn) override { fn(); }
  void WaitPumping(int) override {}
  bool OnUiThread() const override { return false; }
};
NoUiThread noUiThread;

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

void CheckDate(std::string_view text) {
  auto date = ravonde::ReadPlatformDate(text);
  if (!date) return;
  ravonde::DateTimeParts parts = ravonde::DecodeDateTime(*date);
  std::string again = std::to_string(parts.year) + "-" + std::to_string(parts.month) + "-" +
                      std::to_string(parts.day);
  if (ravonde::ReadPlatformDate(again) != date) std::abort();
}

}  // namespace

// A bad envelope is also written to the system log: not from a fuzz run, which would write
// thousands of entries there. These stand in for the C library's functions in this program.
extern "C" void openlog(const char*, int, int) {}
extern "C" void syslog(int, const char*, ...) {}
extern "C" void closelog() {}

namespace {

// The report of a bad envelope goes to the service: a host no address can be made of keeps it
// off the network.
ravonde::BuildSettings OffTheNetwork() {
  ravonde::BuildSettings settings = ravonde::DefaultBuildSettings();
  settings.serviceHost = "[";
  return settings;
}

const ravonde::BuildSettings settings = OffTheNetwork();
ravonde::Session session;
ravonde::NoCookieCapture cookies;
ravonde::MemoryClipboard clipboard;
ravonde::RecordingShell shell;
ravonde::NoDesktop desktop;
const ravonde::Context context = ravonde::MakeContext(session, settings, noUiThread, quiet, quiet,
                                                      cookies, clipboard, shell, desktop);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool reportErrors = size % 2 == 1;
  const int reportsBefore = quiet.reports;
  ravonde::Json result = ravonde::ParseReply(context, text, reportErrors);

  auto envelope = ravonde::ReadJson(ravonde::AnsiToUtf8Text(text));
  if (!envelope && (result != ravonde::Json::object() || quiet.reports != reportsBefore)) {
    std::abort();
  }
  if (envelope) {
    auto ok = envelope->is_object() ? envelope->find("ok") : envelope->end();
    bool refused = ok == envelope->end() || !ok->is_boolean() || !ok->get<bool>();
    // A refused envelope is never silent, and gives no data.
    if (refused && (result != ravonde::Json{{"ok", false}} || quiet.reports == reportsBefore)) {
      std::abort();
    }
  }
  if (!ravonde::ReadJson(ravonde::WriteJson(result))) std::abort();

  CheckDate(text);
  const ravonde::Json& fields = result.is_array() && !result.empty() ? result.front() : result;
  if (!fields.is_object()) return 0;
  for (const auto& [name, value] : fields.items()) {
    ravonde::JsonShownText(fields, name);
    ravonde::JsonText(fields, name);
    ravonde::JsonInt64(fields, name);
    ravonde::JsonCurrency(value);
    if (value.is_string()) CheckDate(value.get_ref<const std::string&>());
  }
  ravonde::TCoupon coupon = ravonde::LandingCoupon("activity", fields);
  if (!EndsWith(coupon.title, ravonde::Ansi("元优惠券")) ||
      coupon.memo.rfind(ravonde::Ansi("单笔满"), 0) != 0 || coupon.end != ravonde::kFarFuture) {
    std::abort();
  }
  return 0;
}
