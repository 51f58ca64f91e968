#pragma once

#include <array>
#include <string_view>

namespace ravonde::sim {

// The platform's hosts, by the role they play for the program. Each role has an address of its
// own in the simulator's network and serves plain HTTP and HTTPS there, as the real hosts do.
enum class HostRole {
  kPublisher,
  kPortal,
  kMedia,
  kMarketLogin,
  kMarketHome,
  kCouponLanding,
  kMobileShop,
  kClick,
  kCouponApply,
  kItem,
  kMallItem,
  kShare,
  kShareC,
  kShareE,
};

struct HostRoleInfo {
  HostRole role;
  std::string_view name;  // in the request log, the control routes and scripts
  // The program's setting that names this host; the share hosts are one list, in this order.
  std::string_view settingsKey;
  int lastOctet;  // of its address inside the simulator's /24
  // The scheme of the addresses the program builds for this role: the port a setting carries
  // when the simulator runs on other ports than 80 and 443.
  std::string_view scheme;
};

inline constexpr std::array<HostRoleInfo, 14> kHostRoles = {{
    {HostRole::kPublisher, "publisher", "publisherHost", 1, "http"},
    {HostRole::kPortal, "portal", "portalHost", 2, "http"},
    {HostRole::kMedia, "media", "mediaHost", 3, "http"},
    {HostRole::kMarketLogin, "market-login", "marketLoginHost", 4, "https"},
    {HostRole::kMarketHome, "market-home", "marketHomeHost", 5, "https"},
    {HostRole::kCouponLanding, "coupon-landing", "couponLandingHost", 6, "https"},
    {HostRole::kMobileShop, "mobile-shop", "mobileShopHost", 7, "https"},
    {HostRole::kClick, "click", "clickHost", 8, "https"},
    {HostRole::kCouponApply, "coupon-apply", "couponApplyHost", 9, "https"},
    {HostRole::kItem, "item", "itemHost", 10, "https"},
    {HostRole::kMallItem, "mall-item", "mallItemHost", 11, "https"},
    {HostRole::kShare, "share", "shareHosts", 12, "https"},
    {HostRole::kShareC, "share-c", "shareHosts", 13, "https"},
    {HostRole::kShareE, "share-e", "shareHosts", 14, "https"},
}};

// The control routes listen on this address of the network, plain HTTP only.
inline constexpr int kControlOctet = 200;

const HostRoleInfo& Info(HostRole role);
// The role of a name in kHostRoles; nullptr when there is none.
const HostRoleInfo* FindHostRole(std::string_view name);

}  // namespace ravonde::sim
