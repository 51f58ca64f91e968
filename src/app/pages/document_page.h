#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "store/material_library.h"

namespace ravonde {

// The rules of the material library page that need no window: how a stored product is shown.

// The columns of the library list, in order: "标题", "佣金", "添加时间", "发布时间".
inline constexpr int kMaterialColumns = 4;

// A line of the library list: the product's id and title, and its cells (ANSI text).
struct MaterialLine {
  int64_t id = 0;
  std::string title;
  std::array<std::string, kMaterialColumns> cells;
};
MaterialLine MakeMaterialLine(const TextBoxRow& row);

// The commission a product's figures promise, zkPrice x endRate %, in yuan rounded to whole
// cents (halves to even) with two decimals; "-" without figures, for text that is no JSON
// object, or when either member is missing or no amount.
std::string MaterialCommission(const std::optional<std::string>& value);

}  // namespace ravonde
