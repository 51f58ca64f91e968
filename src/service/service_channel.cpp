#include "service/service_channel.h"

#include <curl/curl.h>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "http/curl_easy.h"
#include "service/cipher.h"
#include "base/message_box.h"

namespace ravonde {
namespace {

std::atomic<int32_t> memberId{0};
std::atomic<long> connectSeconds{ChannelTimeouts{}.connectSeconds};
std::atomic<long> stallSeconds{ChannelTimeouts{}.stallSeconds};
std::atomic<int> runningSendThreads{0};

// Keeps the latest status line ("HTTP/1.1 404 Not Found"), which names a refused exchange.
size_t KeepStatusLine(char* data, size_t size, size_t count, void* out) {
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    *static_cast<std::string*>(out) = line;
  }
  return size * count;
}

struct Exchange {
  std::string body;
  std::string error;  // empty when the exchange succeeded
};

Exchange Post(const std::string& url, const std::string& body) {
  Exchange result;
  CurlHandle curl = NewCurlHandle();
  if (!curl) {
    result.error = "cannot create the HTTP client";
    return result;
  }
  CurlHeaders headers;
  for (std::string header : {std::string("Connection: close"),
                             std::string("Content-Type: application/x-www-form-urlencoded"),
                             "UID: " + std::to_string(ServiceMemberId()),
                             // The body goes at once; no "Expect: 100-continue" round.
                             std::string("Expect:")}) {
    curl_slist* list = curl_slist_append(headers.get(), header.c_str());
    if (list == nullptr) {
      result.error = "out of memory";
      return result;
    }
    headers.release();
    headers.reset(list);
  }

  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::string statusLine;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // the service is reached directly, as always
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, ("Ravonde/" + Settings().programVersion).c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, connectSeconds.load());
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, stallSeconds.load());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, KeepStatusLine);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &statusLine);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

  CURLcode code = curl_easy_perform(c);
  if (code != CURLE_OK) {
    result.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
    return result;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    result.error = statusLine.empty() ? "HTTP status " + std::to_string(status) : statusLine;
  }
  return result;
}

std::string Refusal(const std::string& message) {
  return WriteJson(Json{{"result", false}, {"message", message}});
}

}  // namespace

void SetServiceMemberId(int32_t id) {
  memberId.store(id);
}
int32_t ServiceMemberId() {
  return memberId.load();
}

void SetChannelTimeouts(const ChannelTimeouts& timeouts) {
  connectSeconds.store(timeouts.connectSeconds);
  stallSeconds.store(timeouts.stallSeconds);
}

ChannelTimeouts GetChannelTimeouts() {
  return {connectSeconds.load(), stallSeconds.load()};
}

std::string PostCommand(const std::string& command, const std::string& request) {
  const BuildSettings& settings = Settings();
  const std::string& key = settings.serviceKey;
  Exchange exchange =
      Post("http://" + settings.serviceHost + "/" + settings.programVersion + "/" + command,
           EncryptText(request, key, 0));
  std::string reply = std::move(exchange.body);
  if (!exchange.error.empty()) {
    reply = EncryptText(Refusal(kNetErrorPrefix + exchange.error), key, 0);
    ShowMessageBox(Ansi("与服务器") + settings.serviceHost + Ansi("交互失败！") +
                       "\r\n\r\nCommand: " + command + "\r\nError: " + exchange.error,
                   kMessageError, kButtonOk);
  }
  if (std::optional<std::string> plain = DecryptText(reply, key, 0)) return *plain;
  return Refusal(kDecryptFailedPrefix + Utf8ToAnsiText(reply));
}

std::optional<Json> CallService(const std::string& command, const std::string& request) {
  std::string reply;
  try {
    reply = PostCommand(command, request);
  } catch (const std::exception& e) {
    ShowMessageBox(Ansi("处理解密错误：") + "\r\n" + e.what(), kMessageError, kButtonOk);
    return Json::object();
  }
  try {
    std::optional<Json> value = ReadJson(reply);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    ShowMessageBox(Ansi("处理数据错误：") + "\r\n" + Utf8ToAnsiText(reply), kMessageError,
                   kButtonOk);
    return std::nullopt;
  }
}

TSendThread::TSendThread(std::string cmd, std::string req)
    : command(std::move(cmd)), request(std::move(req)) {}

void TSendThread::Execute() {
  try {
    reply = PostCommand(command, request);
  } catch (...) {
    // A background exchange has nobody to tell.
  }
}

void PostCommandAsync(const std::string& command, const std::string& request) {
  auto* worker = new TSendThread(command, request);
  runningSendThreads.fetch_add(1);
  try {
    std::thread([worker] {
      worker->Execute();
      delete worker;
      runningSendThreads.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    delete worker;
    runningSendThreads.fetch_sub(1);
  }
}

int RunningSendThreads() {
  return runningSendThreads.load();
}

}  // namespace ravonde
