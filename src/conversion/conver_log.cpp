/*
 * Bounds the log on insertion: a 101st line pushes out the back one.
 */
#include "conversion/conver_log.h"

namespace ravonde {

void TConverLog::Add(const std::string& message, int level) {
  entries_.push_front({message, level});
  while (entries_.size() > kMaxEntries) entries_.pop_back();
}

}  // namespace ravonde
