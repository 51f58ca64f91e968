/*
 * Fetches one picture on a detached thread, decodes it there and passes the result to the
 * user-interface thread. Start owns the worker's life and the running count, while Execute does
 * the work and can also be called directly. Both hand-overs block, which keeps the worker alive
 * while the other thread uses it.
 */
#include "sending/net_image.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "base/ascii.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/context.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "http/http_pool.h"

namespace ravonde {
namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko LBBROWSER";

// Raised on the starting thread and lowered on the worker's, hence atomic.
std::atomic<int> running{0};

// Well above any product picture, and a bound on one that never ends.
constexpr int64_t kMaxPictureBytes = 16 << 20;

// One GET; redirects come back as they are.
HttpResult Get(HttpPool& http, const std::string& url, const std::string& caBundle,
               const HttpTimeouts& timeouts) {
  HttpRequest request;
  request.url = url;
  request.caBundle = caBundle;
  request.userAgent = kUserAgent;
  request.timeouts = timeouts;
  request.maxBody = kMaxPictureBytes;
  HttpResult reply = Perform(request, http);
  if (!reply.Completed()) reply.body.clear();
  return reply;
}

}  // namespace

TNetImage::TNetImage(const Context& context, std::string url, DoneCallback onDone)
    : Url(std::move(url)),
      OnDone(std::move(onDone)),
      ui_(context.ui),
      messageBoxes_(context.messageBoxes),
      http_(context.http),
      caBundle_(context.settings.caBundle) {}

void TNetImage::Start(std::unique_ptr<TNetImage> worker) {
  ++running;
  std::thread([worker = std::move(worker)]() mutable {
    worker->Execute();
    // Destroyed before the count drops, so a worker no longer counted has already let go of its
    // picture and callback.
    worker.reset();
    --running;
  }).detach();
}

void TNetImage::Execute() {
  UiDispatcher& ui = ui_;
  HttpResult reply = Get(http_, Url, caBundle_, Timeouts);
  Status = static_cast<int>(reply.status);
  // A transfer that failed after its status came (cut off, or a body beyond the cap) has no
  // picture to decode.
  if (Status == 200 && reply.Completed()) {
    const std::string type = LowerAscii(reply.Header("Content-Type").value_or(""));
    if (std::optional<PictureFormat> format = PictureFormatOfContentType(type)) {
      std::optional<Bitmap> bitmap = DecodePicture(reply.body, *format);
      if (!bitmap) return;
      // The body is decoded before this move takes it; the raw bytes are kept beside the bitmap.
      Picture = DecodedPicture{*format, std::move(reply.body), std::move(*bitmap)};
    } else {
      ui.RunBlocking([this, &type] {
        const std::string text = Ansi("未能识别的图像类型：") + type;
        messageBoxes_.Present(text, kMessagePlain, kButtonOk, DefaultMessageCaption(kMessagePlain));
      });
    }
  }
  // Started workers are freed right after Execute returns, so OnDone must not keep the reference
  // it gets.
  ui.RunBlocking([this] {
    if (OnDone) OnDone(*this);
  });
}

int RunningNetImages() {
  return running.load();
}

}  // namespace ravonde
