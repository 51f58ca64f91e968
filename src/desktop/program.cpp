#include "desktop/program.h"

#include "alimama/alimama.h"
#include "sending/qq_rich_edit.h"
#include "store/good_coupons.h"

namespace ravonde {

ProgramObjects::ProgramObjects() = default;
ProgramObjects::~ProgramObjects() = default;

ProgramObjects& Program() {
  // Never destroyed: the objects live until the process ends, as the windows that use them.
  static ProgramObjects* objects = new ProgramObjects;
  return *objects;
}

}  // namespace ravonde
