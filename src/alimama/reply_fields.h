#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "alimama/records.h"
#include "base/date_time.h"
#include "base/json.h"

namespace ravonde {

// Fields that several operations of the platform client read the same way from the replies of
// the platform and the service.

// A date written year-month-day with "-" between one or more digits each ("2024-05-01",
// "2024-5-1"), at midnight; no value for any other text or for a day the calendar lacks.
std::optional<DateTime> ReadPlatformDate(std::string_view text);

// A member as the text it shows: a number without trailing zeros ("5", "5.5"), a text unchanged
// (converted to ANSI); empty for anything else or when the member is missing.
std::string JsonShownText(const Json& object, std::string_view name);

// The one coupon that the coupon landing data stands for: the activity id, seller 0, the title
// "<amount>元优惠券", 999 left, the memo "单笔满<startFee>元可用", valid from 0 to 2099-12-31.
// landing is the data's "result" object.
TCoupon LandingCoupon(const std::string& activityId, const Json& landing);

}  // namespace ravonde
