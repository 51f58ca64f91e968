/*
 * Reads an optional time limit in milliseconds into the request limits; without the option they
 * stay as they were.
 */
#include "timeout_option.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "cli.h"

namespace ravonde::cli {

void TakeTimeout(std::vector<std::string>& args, PlatformRequestLimits& limits) {
  const std::string text = TakeOption(args, "--timeout", "");
  if (text.empty()) return;
  long long ms = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || end != text.data() + text.size() || ms < 1 || ms > 600000) {
    throw UsageError("--timeout must be a whole number of milliseconds from 1 to 600000: " + text);
  }
  limits.totalTime = std::chrono::milliseconds(ms);
  // Only lowers the attempt limit: 5000 leaves an attempt limit of 2000 alone, 1000 cuts it to
  // 1000.
  limits.attemptTimeout = std::min(limits.attemptTimeout, limits.totalTime);
}

}  // namespace ravonde::cli
