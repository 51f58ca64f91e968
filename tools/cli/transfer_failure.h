#pragma once

#include <string>
#include <vector>

#include "alimama/platform_request.h"

namespace ravonde {
class TAlimama;
}

namespace ravonde::cli {

// The platform calls answer a failure with an empty reply (or id 0) and no reason. After one, a
// command asks the address again, plainly, and names what went wrong: "DNS: ...",
// "connect: ...", "TLS: ...", "time-out: ...", "HTTP status N" or "network: ...". Empty when
// that request succeeds. It is bounded by the platform's attempt time-out.
std::string TransferFailure(const TAlimama& client, const std::string& url);

// Takes "--timeout MS" from the arguments, when given, into limits as the bound of the whole call
// and of each of its attempts.
void TakeTimeout(std::vector<std::string>& args, PlatformRequestLimits& limits);

}  // namespace ravonde::cli
