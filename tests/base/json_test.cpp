/*
 * Covers reading JSON from replies, writing it for requests, and fetching members in the types the
 * program uses. Text changes encoding on the way: WriteJson takes ANSI strings and emits UTF-8,
 * ReadJson leaves strings in UTF-8, and JsonText turns them back into ANSI. Reading is lenient
 * about what follows the first value but strict about the value itself, and failures come back as
 * an empty optional.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <string>

#include "base/codepage.h"
#include "service/cipher.h"

namespace ravonde {
namespace {

using namespace std::string_literals;

const std::string kReply = R"({"result":true,"message":"好的","rate":19.9,"items":[{"id":1}]})";

TEST(ReadJson, IgnoresWhatFollowsTheFirstValue) {
  auto expected = ReadJson(kReply);
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ((*expected)["message"], "好的");  // text stays UTF-8
  EXPECT_EQ((*expected)["rate"].get<double>(), 19.9);

  // A byte order mark, line breaks before the value, zero bytes, padding bytes, garbage and even a
  // second object must all leave the first value unchanged.
  const std::string variants[] = {
      "\xEF\xBB\xBF" + kReply,         kReply + std::string(7, '\0'),
      kReply + std::string(5, '\x05'), kReply + std::string(16, '\x10'),
      kReply + "garbage}]\"",          " \r\n" + kReply + " {\"second\":2}",
  };
  for (const std::string& text : variants) {
    auto value = ReadJson(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(*value, *expected) << text;
  }
  // The way replies arrive: deciphered with the padding still behind the text.
  auto deciphered = DecryptText(EncryptText(kReply, "secret"), "secret");
  ASSERT_TRUE(deciphered.has_value());
  // Makes sure that padding really is left over; without it the next check would show nothing new.
  ASSERT_NE(*deciphered, kReply);
  EXPECT_EQ(ReadJson(*deciphered), expected);
  // Top-level values other than objects end where they end too.
  EXPECT_EQ(ReadJson("12\0\0"s), Json(12));
  EXPECT_EQ(ReadJson("\"abc\"\x03\x03\x03"), Json("abc"));
}

// Junk is tolerated behind a value but not before it: "junk{}" and a zero byte ahead of "{}" both
// fail. Text holding nothing but padding or a byte order mark has no value either.
TEST(ReadJson, GivesNoValueForIncompleteOrMalformedText) {
  const std::string texts[] = {
      "",
      "\xEF\xBB\xBF",
      std::string(16, '\0'),
      std::string(16, '\x10'),
      R"({"a":1)",
      R"({"a":1,)",
      R"([1,2)",
      R"("abc)",
      "tru",
      R"({"a":})",
      R"({a:1})",
      "junk{}",
      "\0{}"s,
      R"({"a":"\u12"})",
  };
  for (const std::string& text : texts) {
    EXPECT_FALSE(ReadJson(text).has_value()) << text;
  }
}

// The limit is inclusive: kMaxJsonDepth brackets pass and one more fails. A million open brackets
// must end in a plain refusal, not in a stack overflow.
TEST(ReadJson, BoundsTheNesting) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(ReadJson(nested(kMaxJsonDepth)).has_value());
  EXPECT_FALSE(ReadJson(nested(kMaxJsonDepth + 1)).has_value());
  EXPECT_FALSE(ReadJson(std::string(1000000, '[')).has_value());
  EXPECT_FALSE(ReadJson(std::string(600, '{').insert(1, "\"a\":")).has_value());
}

TEST(WriteJson, EscapesExactlyTheControlCharactersAndSeparators) {
  struct Case {
    std::string text;
    std::string written;
  } cases[] = {
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"http://a.b/c", R"("http:\/\/a.b\/c")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\x01\x1f"s + '\0', R"("\u0001\u001f\u0000")"},
      {"\x0b\x1b", R"("\u000b\u001b")"},
      {"\x7f'<>&", "\"\x7f'<>&\""},
      {"", R"("")"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteJson(Json(c.text)), c.written) << c.written;
  }
}

// The order is that of insertion, not of the alphabet: "token" precedes "item". A double with a
// whole value keeps its ".0", and the largest uint64 is written in full, not as a negative or
// rounded number.
TEST(WriteJson, WritesMembersInOrderWithoutSpaces) {
  Json request;
  request["token"] = "t";
  request["item"] = "123";
  request["zone"] = 42;
  request["rate"] = 19.9;
  request["whole"] = 3.0;
  request["negative"] = -7;
  request["big"] = uint64_t{18446744073709551615u};
  request["coupon"] = false;
  request["none"] = nullptr;
  request["list"] = Json::array({1, "a", Json::object(), Json::array()});
  EXPECT_EQ(WriteJson(request),
            R"({"token":"t","item":"123","zone":42,"rate":19.9,"whole":3.0,"negative":-7,)"
            R"("big":18446744073709551615,"coupon":false,"none":null,"list":[1,"a",{},[]]})");
}

TEST(WriteJson, WritesAnsiTextAsUtf8Bytes) {
  const std::string nick = Ansi("淘宝");
  ASSERT_EQ(nick.size(), 4u);  // two code-page characters of two bytes each
  Json request;
  request["nick"] = nick;
  // Member names are converted like values, so both sides of the pair are given as ANSI here.
  request[Ansi("名")] = Ansi("€ 😀");
  EXPECT_EQ(WriteJson(request),
            "{\"nick\":\"\xE6\xB7\x98\xE5\xAE\x9D\",\"\xE5\x90\x8D\":"
            "\"\xE2\x82\xAC \xF0\x9F\x98\x80\"}");
  // Read back, the text is UTF-8 and converts to the same ANSI text.
  auto read = ReadJson(WriteJson(request));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(JsonText(*read, "nick"), nick);
}

// The bound comes from int64 units: 922337203685477 times 10000 still fits below
// 9223372036854775807, but 922337203685478 times 10000 does not. Decimal text is accepted like a
// number, while blanks, booleans, null and containers give no amount.
TEST(JsonCurrency, ReadsNumbersAndDecimalTextExactly) {
  struct Case {
    const char* json;
    std::optional<int64_t> units;
  } cases[] = {
      {"19.9", 199000},
      {"0.01", 100},
      {"1234567.89", 12345678900},
      {"-0.3", -3000},
      {"1e2", 1000000},
      {"\"29.90\"", 299000},
      {"\"-5\"", -50000},
      {"12", 120000},
      {"0", 0},
      {"-3", -30000},
      {"922337203685477", 9223372036854770000},
      {"922337203685478", std::nullopt},
      {"-922337203685477", -9223372036854770000},
      {"-922337203685478", std::nullopt},
      {"18446744073709551615", std::nullopt},
      {"1e300", std::nullopt},
      {"\"abc\"", std::nullopt},
      {"\"\"", std::nullopt},
      {"\" 1\"", std::nullopt},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[19.9]", std::nullopt},
      {"{}", std::nullopt},
  };
  for (const Case& c : cases) {
    auto value = ReadJson(c.json);
    // Each sample is valid JSON, so a missing amount below is the doing of JsonCurrency and not of
    // the parser.
    ASSERT_TRUE(value.has_value()) << c.json;
    auto amount = JsonCurrency(*value);
    ASSERT_EQ(amount.has_value(), c.units.has_value()) << c.json;
    if (amount) {
      EXPECT_EQ(amount->units, *c.units) << c.json;
    }
  }
}

TEST(JsonMembers, ReadTextAndIdsOfAnyFormTheyArriveIn) {
  auto reply = ReadJson(
      R"({"nick":"淘宝","id":9007199254740993,"text":"-42","neg":-1,"float":1.5,"bad":"12a",)"
      R"("huge":18446744073709551615,"empty":"","flag":true})");
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(JsonText(*reply, "nick"), Ansi("淘宝"));
  // A number is not turned into text; like a missing member or a value that is no object, it gives
  // "".
  EXPECT_EQ(JsonText(*reply, "id"), "");
  EXPECT_EQ(JsonText(*reply, "missing"), "");
  EXPECT_EQ(JsonText(Json::array({"a"}), "nick"), "");

  EXPECT_EQ(JsonInt64(*reply, "id"), 9007199254740993);  // beyond a double's exact integers
  EXPECT_EQ(JsonInt64(*reply, "text"), -42);
  EXPECT_EQ(JsonInt64(*reply, "neg"), -1);
  // Nothing is rounded or cut to make it fit: 1.5, "12a" and a number above the int64 range have
  // no value, nor does true count as 1.
  for (const char* name : {"float", "bad", "huge", "empty", "flag", "nick", "missing"}) {
    EXPECT_FALSE(JsonInt64(*reply, name).has_value()) << name;
  }
  EXPECT_FALSE(JsonInt64(Json(5), "id").has_value());
}

}  // namespace
}  // namespace ravonde
