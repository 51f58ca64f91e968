// How the material library page shows a stored product: the commission of its figures and the
// two times.
#include "app/pages/document_page.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ravonde {
namespace {

TEST(MaterialCommission, WholeCentsWithHalvesToEvenAndADashWithoutFigures) {
  struct Case {
    std::optional<std::string> value;
    std::string shown;
  };
  const Case cases[] = {
      // 202.95 cents: no half, the nearest cent.
      {R"({"endRate":20.5,"zkPrice":9.9})", "2.03"},
      // 2.5 and 3.5 cents: halves go to the even cent.
      {R"({"endRate":0.25,"zkPrice":10})", "0.02"},
      {R"({"endRate":0.35,"zkPrice":10})", "0.04"},
      {R"({"zkPrice":19.9,"endRate":30})", "5.97"},
      {R"({"endRate":0,"zkPrice":0})", "0.00"},
      {R"({"endRate":"20.5","zkPrice":"9.9"})", "2.03"},
      {std::nullopt, "-"},
      {"", "-"},
      {"not json", "-"},
      {"[20.5,9.9]", "-"},
      {R"({"endRate":20.5})", "-"},
      {R"({"zkPrice":9.9})", "-"},
      {R"({"endRate":null,"zkPrice":9.9})", "-"},
      {R"({"endRate":20.5,"zkPrice":"cheap"})", "-"},
      // More cents than an amount holds.
      {R"({"endRate":900000000000000,"zkPrice":900000000000000})", "-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaterialCommission(c.value), c.shown) << c.value.value_or("(no figures)");
  }
}

TEST(MaterialLine, ShowsTheUseTimeOnceALaterConversionSetIt) {
  TextBoxRow row;
  row.auctionId = 560000000564;
  row.auctionTitle = "t";
  row.addTime = 1765441800;  // 2025-12-11 08:30:00
  row.value = R"({"endRate":20.5,"zkPrice":9.9})";
  MaterialLine line = MakeMaterialLine(row);
  EXPECT_EQ(line.id, 560000000564);
  EXPECT_EQ(line.title, "t");
  EXPECT_EQ(line.cells[0], "t");
  EXPECT_EQ(line.cells[1], "2.03");
  EXPECT_EQ(line.cells[2], "2025-12-11 08:30:00");
  EXPECT_EQ(line.cells[3], "2025-12-11 08:30:00");

  row.useTime = 1765528259;  // 2025-12-12 08:30:59
  line = MakeMaterialLine(row);
  EXPECT_EQ(line.cells[2], "2025-12-11 08:30:00");
  EXPECT_EQ(line.cells[3], "2025-12-12 08:30:59");
}

}  // namespace
}  // namespace ravonde
