#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "alimama/records.h"

namespace ravonde {

// The order in which timed sending picks the items, as the dialog lists it.
enum class TimedOrder : int {
  kRandom = 0,    // "随机"
  kSequence = 1,  // "顺序"
};

// What the timed-sending dialog confirmed; an interval of 0 means it was not confirmed.
struct TimedSendingOptions {
  int interval = 0;  // seconds
  TimedOrder order = TimedOrder::kRandom;
  bool once = false;
  bool sendQQ = true;
  bool sendWeixin = true;
};

// What the loop needs of the program: the countdown window, the shared content, the group send
// and a source of random indexes.
class TimedSendingHost {
 public:
  virtual ~TimedSendingHost() = default;
  // Counts down from seconds, showing the pattern (see CountdownText); false when the user
  // cancelled.
  virtual bool Countdown(int seconds, const std::string& pattern) = 0;
  // Makes the stored text of the product the shared content.
  virtual void Load(int64_t id) = 0;
  virtual void Send(bool sendQQ, bool sendWeixin) = 0;
  // An index below count (count > 0).
  virtual size_t RandomIndex(size_t count) = 0;
};

// Sends one item every interval until a countdown is cancelled or, with "仅一次", every item was
// sent once. The items are the run's own copies (id and title): dropping one leaves the library
// alone.
void RunTimedSending(std::vector<TAuction> items, const TimedSendingOptions& options,
                     TimedSendingHost& host);

// "%d 秒后发送 [" + title + "]...", the title's "%" doubled so that it shows as it is.
std::string CountdownPattern(const std::string& title);
// The pattern with "%d" replaced by remaining and "%%" by "%".
std::string CountdownText(const std::string& pattern, int remaining);

}  // namespace ravonde
