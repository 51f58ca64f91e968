#pragma once

#include <cstdint>
#include <string>

#include "service/service_commands.h"

namespace ravonde {

// Bounds of one exchange with the service. There is no bound on the whole exchange: a slow reply
// is waited for as long as bytes keep arriving. A service that accepts the connection and then
// falls silent would otherwise freeze the caller (the user-interface thread) for good.
struct ChannelTimeouts {
  long connectSeconds = 15;
  long stallSeconds = 120;  // no byte received for this long ends the exchange
};

// What the service returned at the last successful sign-in, and the member the channel speaks
// for; a part of the program's session (Context::service). Texts are ANSI text.
struct TServiceSession {
  int32_t MemberId = 0;  // sent with every exchange; 0 until the platform sign-in
  ChannelTimeouts Timeouts;
  int64_t LastTime = 0;  // seconds since 1970-01-01 00:00 UTC
  std::string LastIp;
  std::string Token;    // appended to the service's content and referral addresses
  std::string TbToken;  // conversion token; a new one comes from auth
  std::string Code;     // the user's referral code
  bool SaleDisabled = false;
};

// Takes what a viper reply that accepted the account returned; the member id and the bounds
// stay.
void TakeViperReply(TServiceSession& session, const ViperReply& reply);

}  // namespace ravonde
