#pragma once

#include <optional>
#include <string>

#include "service_state.h"

namespace ravonde::service {

// The pages the program shows in its browsers. Texts are UTF-8; every text that comes from
// outside is escaped before it goes into a page.

// The start-up window's page with its two login links: "kavelo://login/alimama" (the
// platform portal's login) and "kavelo://login/taobao" (the Taobao login page).
std::string WelcomePage();

// The notice of the sign-in. The page closes its window through "kavelo://close/ok" when the
// user agrees and "kavelo://close/cancel" when he does not.
std::string NoticePage(const std::string& text);
inline constexpr const char* kDefaultNotice =
    "Ravonde服务条款已更新。继续使用即表示您同意新的服务条款。";

// The three content pages of the main window's welcome page: 181 (home), 182 (ask), 183
// (learn). No value for another id. account is the one whose session token came with the
// address, if any.
std::optional<std::string> ContentPage(int id, const std::optional<Account>& account);

// The referral pages of the sale host: "/user/saleprofile" (the small window of the title strip's
// "[推广]": the member's referral code and where to share it) and "/user/saleinfo" (what the
// referral programme pays). Without a known account, a page that asks to sign in again.
std::string SaleProfilePage(const std::optional<Account>& account);
std::string SaleInfoPage(const std::optional<Account>& account);

}  // namespace ravonde::service
