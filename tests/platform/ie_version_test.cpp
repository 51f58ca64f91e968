/*
 * Checks that the major version is taken only from plain digits before a point, and that other
 * text gives 0, not a partly read number: "9a.0" is not 9.
 */
#include "platform/ie_version.h"

#include <gtest/gtest.h>

namespace ravonde {
namespace {

TEST(IEVersion, TakesTheNumberBeforeTheFirstPoint) {
  struct Case {
    const char* version;
    uint32_t major;
  } cases[] = {
      {"9.11.19041.0", 9},
      {"11.0", 11},
      {"8.0.7601.17514", 8},
      {"11", 0},  // no point
      {"", 0},
      {".11", 0},
      {"x.11", 0},
      {"9a.0", 0},
      {"-9.0", 0},
      {"99999999999.0", 0},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseIEMajorVersion(c.version), c.major) << c.version;
  }
}

}  // namespace
}  // namespace ravonde
