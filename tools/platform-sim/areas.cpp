#include "areas.h"

namespace ravonde::sim {

void AddAllAreas(Simulator& sim) {
  // Filters and routes are tried in the order they were added: specific areas first, the
  // routes that every host serves last.
  AddPublisherRoutes(sim);
  AddAccountRoutes(sim);
  AddLoginRoutes(sim);
  AddAccountPages(sim);
  AddCouponExportRoutes(sim);
  AddLinkRoutes(sim);
  AddShareRoutes(sim);
  AddCommonRoutes(sim);
}

}  // namespace ravonde::sim
