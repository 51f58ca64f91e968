#include "sending/net_image.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include "base/ui_dispatcher.h"
#include "base/codepage.h"
#include "http/curl_easy.h"
#include "base/message_box.h"

namespace ravonde {
namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko LBBROWSER";

std::atomic<int> running{0};

struct Reply {
  long status = 0;
  std::string contentType;
  std::string body;
};

// One GET; redirects come back as they are.
Reply Get(const std::string& url) {
  InitCurlOnce();
  Reply reply;
  CurlHandle curl = NewCurlHandle();
  if (!curl) return reply;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply.body);
  if (curl_easy_perform(c) != CURLE_OK) {
    reply.body.clear();
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  const char* type = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
    reply.contentType = type;
  }
  return reply;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

TNetImage::TNetImage(std::string url, DoneCallback onDone)
    : Url(std::move(url)), OnDone(std::move(onDone)) {}

void TNetImage::Start(std::unique_ptr<TNetImage> worker) {
  ++running;
  std::thread([worker = std::move(worker)]() mutable {
    worker->Execute();
    worker.reset();
    --running;
  }).detach();
}

void TNetImage::Execute() {
  Reply reply = Get(Url);
  Status = static_cast<int>(reply.status);
  if (Status == 200) {
    const std::string type = LowerAscii(reply.contentType);
    if (std::optional<PictureFormat> format = PictureFormatOfContentType(type)) {
      std::optional<Bitmap> bitmap = DecodePicture(reply.body, *format);
      if (!bitmap) return;
      Picture = DecodedPicture{*format, std::move(reply.body), std::move(*bitmap)};
    } else {
      Ui().RunBlocking([&type] {
        ShowMessageBox(Ansi("未能识别的图像类型：") + type, kMessagePlain, kButtonOk);
      });
    }
  }
  Ui().RunBlocking([this] {
    if (OnDone) OnDone(*this);
  });
}

int RunningNetImages() {
  return running.load();
}

}  // namespace ravonde
