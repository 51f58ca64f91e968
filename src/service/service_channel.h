#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/build_settings.h"
#include "base/json.h"
#include "service/service_session.h"

namespace ravonde {

// The command channel to the service: one HTTP POST per command to
// "http://" + serviceHost + "/" + programVersion + "/" + command, the request enciphered with the
// service key and written in Base64, the reply coming back the same way. The channel never fails
// towards its caller: transport and decryption failures become a reply of the service's refusal
// shape ({"result":false,"message":...}).

inline constexpr const char* kNetErrorPrefix = "Net error - ";
inline constexpr const char* kDecryptFailedPrefix = "AES decrypt failed - ";

struct Context;
class MessageBoxPresenter;
class HttpPool;

// Who an exchange goes to and as whom: the service host, key and version of the settings, the
// member id of the UID header (0 until the platform sign-in sets it in the service session),
// the session's bounds and where its error box goes.
struct ChannelPeer {
  const BuildSettings& settings;
  int32_t memberId = 0;
  ChannelTimeouts timeouts;
  MessageBoxPresenter& messageBoxes;
  HttpPool& http;

  static ChannelPeer Of(const Context& context);
};

// One exchange, synchronous, with the context's service. request is the UTF-8 text of a JSON
// value; the result is the deciphered reply, padding included (the JSON reader ignores it). A
// failed exchange shows the error box first. On the user-interface thread the windows keep
// painting while the service answers.
std::string PostCommand(const Context& context, const std::string& command,
                        const std::string& request);

// PostCommand and the reading of its reply: none for an empty reply or one that is no JSON
// object.
std::optional<Json> CallService(const Context& context, const std::string& command,
                                const std::string& request);

// A worker thread for one background exchange; it frees itself when the exchange ends and
// nobody reads its reply.
class TSendThread {
 public:
  TSendThread(const TSendThread&) = delete;
  TSendThread& operator=(const TSendThread&) = delete;

  std::string command;
  std::string request;
  std::string reply;

 private:
  friend void PostCommandAsync(const Context& context, const std::string& command,
                               const std::string& request);
  TSendThread(const Context& context, std::string cmd, std::string req);
  void Execute();

  // Copies: the exchange may outlive the caller's context.
  const BuildSettings settings_;
  const int32_t memberId_;
  const ChannelTimeouts timeouts_;
  // The program's presenter, which outlives every exchange (see RunningSendThreads).
  MessageBoxPresenter& messageBoxes_;
  HttpPool& http_;
};

// Starts a TSendThread for one exchange and returns at once. Its error box comes from the
// worker thread through the same message-box presenter.
void PostCommandAsync(const Context& context, const std::string& command,
                      const std::string& request);

// How many TSendThread workers are still running; the program (and tests) wait for none before
// the process ends.
int RunningSendThreads();

}  // namespace ravonde
