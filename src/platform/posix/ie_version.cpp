#include "platform/ie_version.h"

namespace ravonde {

// Internet Explorer and the registry that records its version exist only on Windows; elsewhere
// there is none to report.
uint32_t GetIEMajorVersion() {
  return 0;
}

}  // namespace ravonde
