/*
 * Runs timed sending: wait, load an item, send it, choose the next. A cancelled countdown ends the
 * loop, as does an emptied list when each item goes out once. CountdownPattern and CountdownText
 * belong together, the second undoing the percent doubling of the first.
 */
#include "sending/timed_sending.h"

#include "base/codepage.h"

namespace ravonde {

std::string CountdownPattern(const std::string& title) {
  std::string doubled;
  for (char c : title) {
    doubled += c;
    if (c == '%') doubled += '%';
  }
  return "%d" + Ansi(" 秒后发送 [") + doubled + "]...";
}

std::string CountdownText(const std::string& pattern, int remaining) {
  // Only the two directives the pattern is made with; anything else after "%" stays as it is.
  std::string text;
  // One pass, so replaced text is never scanned again: the title "5%d" arrives as "5%%d" and shows
  // as "5%d", not as a number.
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'd') {
        text += std::to_string(remaining);
        ++i;
        continue;
      }
      if (pattern[i + 1] == '%') {
        text += '%';
        ++i;
        continue;
      }
    }
    text += pattern[i];
  }
  return text;
}

void RunTimedSending(std::vector<TAuction> items, const TimedSendingOptions& options,
                     TimedSendingHost& host) {
  if (items.empty()) return;
  const bool random = options.order == TimedOrder::kRandom;
  size_t idx = random ? host.RandomIndex(items.size()) : 0;
  for (;;) {
    // Waiting comes first, so cancelling leaves the announced item unsent.
    if (!host.Countdown(options.interval, CountdownPattern(items[idx].title))) return;
    host.Load(items[idx].id);
    host.Send(options.sendQQ, options.sendWeixin);
    bool removed = false;
    if (options.once) {
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(idx));
      removed = true;
    }
    if (random) {
      idx = items.empty() ? 0 : host.RandomIndex(items.size());
    } else if (!removed) {
      ++idx;  // after a removal the next item already stands at idx
    }
    // With once set this is reached only when the list is empty.
    if (idx >= items.size()) {
      if (options.once) return;
      idx = 0;
    }
  }
}

}  // namespace ravonde
