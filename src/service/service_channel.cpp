/*
 * Carries commands to the service: a request is enciphered and posted over HTTP, and the reply is
 * deciphered and, through CallService, parsed as JSON. PostTo is the shared path; the foreground
 * entry passes a UI dispatcher so that windows keep painting, while the background worker passes
 * none. The worker owns copies of the session values it needs and is deleted on its own thread,
 * and an atomic counter tells how many are left. Failed exchanges are rewritten as refusal
 * replies, so callers meet them as ordinary replies.
 */
#include "service/service_channel.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/context.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "http/http_pool.h"
#include "service/cipher.h"
#include "service/service_session.h"

namespace ravonde {
namespace {

std::atomic<int> runningSendThreads{0};

struct Exchange {
  std::string body;
  std::string error;  // empty when the exchange succeeded
};

Exchange Post(const ChannelPeer& peer, UiDispatcher* ui, const std::string& url,
              const std::string& body) {
  HttpRequest request;
  request.url = url;
  request.method = HttpMethod::kPost;
  request.body = body;
  request.headers = {"Connection: close", "Content-Type: application/x-www-form-urlencoded",
                     "UID: " + std::to_string(peer.memberId),
                     // The body goes at once; no "Expect: 100-continue" round.
                     "Expect:"};
  request.userAgent = "Ravonde/" + peer.settings.programVersion;
  request.caBundle = peer.settings.caBundle;
  request.direct = true;  // the service is reached directly, as always
  request.timeouts.connect = std::chrono::seconds(peer.timeouts.connectSeconds);
  request.timeouts.whole = {};
  request.timeouts.stall = std::chrono::seconds(peer.timeouts.stallSeconds);

  HttpResult reply;
  // Commands asked for from the windows leave them painting while the service answers.
  if (ui != nullptr) {
    // The lambda writes reply by reference, so RunWhilePumping has to return only once the
    // exchange is over.
    RunWhilePumping(*ui, [&] { reply = Perform(request, peer.http); });
  } else {
    reply = Perform(request, peer.http);
  }
  Exchange result;
  result.body = std::move(reply.body);
  if (!reply.Completed()) {
    result.error = reply.error;
  } else if (reply.status < 200 || reply.status > 299) {
    // The status line names a refused exchange.
    result.error =
        reply.statusLine.empty() ? "HTTP status " + std::to_string(reply.status) : reply.statusLine;
  }
  return result;
}

std::string Refusal(const std::string& message) {
  return WriteJson(Json{{"result", false}, {"message", message}});
}

}  // namespace

// Settings, message boxes and the pool are held by reference, so the peer must not outlive them;
// the member id and the timeouts are taken as they stand now.
ChannelPeer ChannelPeer::Of(const Context& context) {
  return {context.settings, context.service.MemberId, context.service.Timeouts,
          context.messageBoxes, context.http};
}

namespace {

std::string PostTo(const ChannelPeer& peer, UiDispatcher* ui, const std::string& command,
                   const std::string& request) {
  const BuildSettings& settings = peer.settings;
  const std::string& key = settings.serviceKey;
  Exchange exchange = Post(
      peer, ui, "http://" + settings.serviceHost + "/" + settings.programVersion + "/" + command,
      EncryptText(request, key, 0));
  std::string reply = std::move(exchange.body);
  if (!exchange.error.empty()) {
    // The refusal is enciphered with the same key so that it passes through DecryptText below just
    // like a reply from the service; the body of the failed exchange is dropped.
    reply = EncryptText(Refusal(kNetErrorPrefix + exchange.error), key, 0);
    ShowMessageBox(peer.messageBoxes,
                   Ansi("与服务器") + settings.serviceHost + Ansi("交互失败！") +
                       "\r\n\r\nCommand: " + command + "\r\nError: " + exchange.error,
                   kMessageError, kButtonOk);
  }
  if (std::optional<std::string> plain = DecryptText(reply, key, 0)) return *plain;
  return Refusal(kDecryptFailedPrefix + Utf8ToAnsiText(reply));
}

}  // namespace

std::string PostCommand(const Context& context, const std::string& command,
                        const std::string& request) {
  return PostTo(ChannelPeer::Of(context), &context.ui, command, request);
}

std::optional<Json> CallService(const Context& context, const std::string& command,
                                const std::string& request) {
  std::string reply;
  try {
    reply = PostCommand(context, command, request);
  } catch (const std::exception& e) {
    ShowMessageBox(context.messageBoxes, Ansi("处理解密错误：") + "\r\n" + e.what(), kMessageError,
                   kButtonOk);
    // An empty object, not none: ReadViperReply accepts it and leaves result false, so the command
    // counts as unsuccessful.
    return Json::object();
  }
  try {
    std::optional<Json> value = ReadJson(reply);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    ShowMessageBox(context.messageBoxes, Ansi("处理数据错误：") + "\r\n" + Utf8ToAnsiText(reply),
                   kMessageError, kButtonOk);
    return std::nullopt;
  }
}

TSendThread::TSendThread(const Context& context, std::string cmd, std::string req)
    : command(std::move(cmd)),
      request(std::move(req)),
      settings_(context.settings),
      memberId_(context.service.MemberId),
      timeouts_(context.service.Timeouts),
      messageBoxes_(context.messageBoxes),
      http_(context.http) {}

void TSendThread::Execute() {
  // An exception that left a thread's function would end the process through std::terminate.
  try {
    reply =
        PostTo({settings_, memberId_, timeouts_, messageBoxes_, http_}, nullptr, command, request);
  } catch (...) {
    // A background exchange has nobody to tell.
  }
}

void PostCommandAsync(const Context& context, const std::string& command,
                      const std::string& request) {
  auto* worker = new TSendThread(context, command, request);
  // Counted before the thread starts; counted inside it, a worker not yet running would be missed
  // by RunningSendThreads.
  runningSendThreads.fetch_add(1);
  try {
    std::thread([worker] {
      worker->Execute();
      delete worker;
      // Lowered only after the delete, so a count of 0 means that no started worker still uses the
      // presenter or the pool.
      runningSendThreads.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    // The thread never started, so the worker and its count are still this function's to undo; the
    // command is dropped without notice.
    delete worker;
    runningSendThreads.fetch_sub(1);
  }
}

int RunningSendThreads() {
  return runningSendThreads.load();
}

}  // namespace ravonde
