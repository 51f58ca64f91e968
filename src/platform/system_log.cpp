#include "platform/system_log.h"

namespace ravonde {

std::string SystemLogIdentifier(const std::string& source) {
  return "kavelo." + source;
}

}  // namespace ravonde
