#include "alimama/query.h"

#include <gtest/gtest.h>

#include <string>

namespace ravonde {
namespace {

TEST(GetQueryParam, DecodesTheFirstMatchingParameter) {
  struct Case {
    const char* query;
    const char* name;
    std::string value;
  } cases[] = {
      {"?seller_id=123&x=1", "SELLER_ID", "123"},  // letter case of the name aside
      {"seller_id=123", "seller_id", "123"},       // without "?"
      {"??a=1", "?a", "1"},                        // only one "?" goes
      {"a=1&A=2&a=3", "a", "1"},                   // first of duplicates
      {"ab=1&a=2", "a", "2"},                      // whole names only
      {"a=1", "b", ""},                            // missing
      {"flag&a=1", "flag", ""},                    // a name without a value
      {"u=http://x.cn/?y=1&b=2", "u", "http://x.cn/?y=1"},
      {"a=1+2", "a", "1 2"},
      {"a=%41%62%2b%2B", "a", "Ab++"},
      {"q=%C5%AE%D7%B0", "q", "\xC5\xAE\xD7\xB0"},  // ANSI bytes stay bytes
      {"a=a%zzb", "a", "ab"},  // an invalid escape and its two characters vanish
      {"a=a%4zb", "a", "ab"},
      {"a=x%00y", "a", "xy"},  // %00 yields nothing
      {"a=x%+2y", "a", "xy"},
      {"a=x%4", "a", "x"},  // cut off at the end
      {"a=x%", "a", "x"},
      {"", "a", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetQueryParam(c.query, c.name), c.value) << c.query << " / " << c.name;
  }
}

TEST(FormEncode, KeepsOnlyLettersAndDigits) {
  struct Case {
    std::string bytes;
    std::string encoded;
  } cases[] = {
      {"abcXYZ0189", "abcXYZ0189"},
      {"a b", "a+b"},
      {"~-_.*", "%7E%2D%5F%2E%2A"},
      {"&=+%?/", "%26%3D%2B%25%3F%2F"},
      {"\xC5\xAE\xD7\xB0", "%C5%AE%D7%B0"},  // GBK 女装
      {std::string("\x00\x7F\xFF", 3), "%00%7F%FF"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormEncode(c.bytes), c.encoded) << c.bytes;
}

TEST(FormEncode, GetQueryParamReadsBackEveryByte) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(GetQueryParam("x=1&q=" + FormEncode(all) + "&y=2", "q"), all);
}

}  // namespace
}  // namespace ravonde
