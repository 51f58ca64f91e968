#pragma once

#include "alimama/records.h"

namespace ravonde {

class TAlimama;

// The account's promotion sites with their ad zones, read once per sign-in from the publisher
// host. Owned by the platform client; loading is added with the site and ad zone operations.
class TAdZones {
 public:
  explicit TAdZones(TAlimama& owner) : Owner(owner) {}
  TAdZones(const TAdZones&) = delete;
  TAdZones& operator=(const TAdZones&) = delete;

  // ad_zones.cpp
  bool Load();
  int Count();
  void GetZone(unsigned index, TAdZone& zone);

  TAlimama& Owner;
  std::vector<TAdZone> Zones;  // in reply order
  bool Loaded = false;         // true after a complete load
};

}  // namespace ravonde
