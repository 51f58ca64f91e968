#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.h"

namespace ravonde {

// The command channel to the service: one HTTP POST per command to
// "http://" + serviceHost + "/" + programVersion + "/" + command, the request enciphered with the
// service key and written in Base64, the reply coming back the same way. The channel never fails
// towards its caller: transport and decryption failures become a reply of the service's refusal
// shape ({"result":false,"message":...}).

inline constexpr const char* kNetErrorPrefix = "Net error - ";
inline constexpr const char* kDecryptFailedPrefix = "AES decrypt failed - ";

// The member id sent in the UID header of every exchange: 0 until the platform sign-in sets it.
void SetServiceMemberId(int32_t memberId);
int32_t ServiceMemberId();

// Bounds of one exchange. There is no bound on the whole exchange: a slow reply is waited for
// as long as bytes keep arriving. A service that accepts the connection and then falls silent
// would otherwise freeze the caller (the user-interface thread) for good.
struct ChannelTimeouts {
  long connectSeconds = 15;
  long stallSeconds = 120;  // no byte received for this long ends the exchange
};
void SetChannelTimeouts(const ChannelTimeouts& timeouts);
ChannelTimeouts GetChannelTimeouts();

// One exchange, synchronous. request is the UTF-8 text of a JSON value; the result is the
// deciphered reply, padding included (the JSON reader ignores it). A failed exchange shows the
// error box first.
std::string PostCommand(const std::string& command, const std::string& request);

// PostCommand and the reading of its reply: none for an empty reply or one that is no JSON
// object.
std::optional<Json> CallService(const std::string& command, const std::string& request);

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
  friend void PostCommandAsync(const std::string& command, const std::string& request);
  TSendThread(std::string cmd, std::string req);
  void Execute();
};

// Starts a TSendThread for one exchange and returns at once. Its error box comes from the
// worker thread through the same message-box presenter.
void PostCommandAsync(const std::string& command, const std::string& request);

// How many TSendThread workers are still running; the program (and tests) wait for none before
// the process ends.
int RunningSendThreads();

}  // namespace ravonde
