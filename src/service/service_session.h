#pragma once

#include <cstdint>
#include <string>

#include "service/service_commands.h"

namespace ravonde {

// What the service returned at the last successful sign-in; a part of the program's session
// (Context::service). Texts are ANSI text.
struct TServiceSession {
  int64_t LastTime = 0;  // seconds since 1970-01-01 00:00 UTC
  std::string LastIp;
  std::string Token;    // appended to the service's content and referral addresses
  std::string TbToken;  // conversion token; a new one comes from auth
  std::string Code;     // the user's referral code
  bool SaleDisabled = false;
};

// The session of a viper reply that accepted the account.
TServiceSession SessionFromViper(const ViperReply& reply);

}  // namespace ravonde
