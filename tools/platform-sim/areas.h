#pragma once

#include <cstdint>

#include "simulator.h"

namespace ravonde::sim {

// Each area of the platform that the simulator serves lives in a file of its own and adds its
// routes, filters, scenarios and state here. A new area: its Add function declared below and
// called from AddAllAreas (areas.cpp).

// The members of the demo accounts ("demo" and "demo2"): the second one has a nick and figures
// of its own, so that a switch of accounts shows.
constexpr int64_t kDemoMember = 123456789;
constexpr int64_t kSecondDemoMember = 223456789;

// Every host: echo, status codes, slow and dropped replies, redirect chains and loops.
void AddCommonRoutes(Simulator& sim);
// Publisher host: the union home page, the JSON envelope, the session-ended and account-limit
// scenarios of its JSON endpoints.
void AddPublisherRoutes(Simulator& sim);
// Portal and media hosts: the login pages and the account-limit page.
void AddAccountPages(Simulator& sim);
// Portal, marketplace login and marketplace home hosts: the login forms of the account windows
// and the sign-on addresses that set the session cookies.
void AddLoginRoutes(Simulator& sim);
// Publisher host: the account's context, figures, orders report, sites and ad zones.
void AddAccountRoutes(Simulator& sim);
// Publisher host: the coupon export spreadsheet, with ranges and faulty-server scenarios; coupon
// landing host: the pictures its rows point at.
void AddCouponExportRoutes(Simulator& sim);
// Click, coupon-apply, mobile shop, coupon landing and item hosts: the pages that links in
// promotional texts lead to, the coupon landing data, and redirect hops ending on them.
void AddLinkRoutes(Simulator& sim);
// Share host: the pages of share links, whose script names the address shared.
void AddShareRoutes(Simulator& sim);

void AddAllAreas(Simulator& sim);

}  // namespace ravonde::sim
