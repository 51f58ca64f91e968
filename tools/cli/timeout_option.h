#pragma once

#include <string>
#include <vector>

#include "alimama/platform_request.h"

namespace ravonde::cli {

// Takes "--timeout MS" from the arguments, when given, into limits as the bound of the whole call
// and of each of its attempts.
void TakeTimeout(std::vector<std::string>& args, PlatformRequestLimits& limits);

}  // namespace ravonde::cli
