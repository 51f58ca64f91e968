/*
 * Finds a role's entry by enum value as array index, so kHostRoles must keep HostRole's order, or
 * by name.
 */
#include "host_roles.h"

namespace ravonde::sim {

const HostRoleInfo& Info(HostRole role) {
  return kHostRoles[static_cast<size_t>(role)];
}

const HostRoleInfo* FindHostRole(std::string_view name) {
  for (const HostRoleInfo& info : kHostRoles) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

}  // namespace ravonde::sim
