/*
 * Turns reply values of loose form into the program's own types: a date, a text to show, a coupon
 * record. A date that cannot be read gives no value, and a member that is missing gives empty
 * text, so the caller tests the result. LandingCoupon builds its title and memo through
 * JsonShownText.
 */
#include "alimama/reply_fields.h"

#include <charconv>
#include <cstdint>

#include "base/codepage.h"

namespace ravonde {
namespace {

// One or more digits, as a number of at most nine digits.
bool ReadDatePart(std::string_view text, int& value) {
  // Nine digits at most reach 999999999, which fits an int, so the conversion cannot overflow.
  if (text.empty() || text.size() > 9) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end must be checked to refuse
  // "5x". It also accepts a leading minus, hence the sign test.
  return error == std::errc() && end == text.data() + text.size() && text.front() != '-' &&
         text.front() != '+';
}

}  // namespace

std::optional<DateTime> ReadPlatformDate(std::string_view text) {
  size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  // For "2024-05-01" the dashes are at 4 and 7. A third dash would stay in the day part and fail
  // there.
  size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  int year = 0, month = 0, day = 0;
  if (!ReadDatePart(text.substr(0, first), year) ||
      !ReadDatePart(text.substr(first + 1, second - first - 1), month) ||
      !ReadDatePart(text.substr(second + 1), day)) {
    return std::nullopt;
  }
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
    return std::nullopt;
  }
  // The range check lets day 31 through for each month. Encoding and decoding again shows whether
  // the month has that day.
  DateTime date = EncodeDateTime({year, month, day});
  DateTimeParts check = DecodeDateTime(date);
  if (check.month != month || check.day != day) return std::nullopt;  // such as 02-30
  return date;
}

std::string JsonShownText(const Json& object, std::string_view name) {
  if (!object.is_object()) return {};
  auto member = object.find(name);
  if (member == object.end()) return {};
  if (member->is_string()) return Utf8ToAnsiText(member->get_ref<const Json::string_t&>());
  // Unsigned comes first because is_number_integer is true for unsigned numbers too, and one above
  // INT64_MAX would turn negative as int64_t.
  if (member->is_number_unsigned()) return std::to_string(member->get<uint64_t>());
  if (member->is_number_integer()) return std::to_string(member->get<int64_t>());
  if (member->is_number_float()) {
    // The shortest text that reads back as the same number: 5.50 gives "5.5", 49.0 gives "49".
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, member->get<double>());
    if (error == std::errc()) return std::string(buffer, end);
  }
  return {};
}

TCoupon LandingCoupon(const std::string& activityId, const Json& landing) {
  TCoupon coupon;
  coupon.id = activityId;
  coupon.seller = 0;
  coupon.title = JsonShownText(landing, "amount") + Ansi("元优惠券");
  coupon.surplus = 999;
  coupon.memo = Ansi("单笔满") + JsonShownText(landing, "startFee") + Ansi("元可用");
  coupon.start = 0;
  coupon.end = kFarFuture;
  return coupon;
}

}  // namespace ravonde
