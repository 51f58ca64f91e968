#pragma once

#include <string>

namespace ravonde {

// One cell of a spreadsheet row.
struct XlsCell {
  enum class Kind { kEmpty, kNumber, kText };
  Kind kind = Kind::kEmpty;
  double number = 0;
  std::string text{};  // UTF-8; dates come as "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss"

  bool empty() const { return kind == Kind::kEmpty || (kind == Kind::kText && text.empty()); }
  // The cell as text: numbers in their shortest decimal form, integers without a fraction.
  std::string Text() const;
};

}  // namespace ravonde
