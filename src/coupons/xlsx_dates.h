#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ravonde {

// What a number format shows a number as. A workbook stores dates as serial numbers; only the
// cell's number format tells them from other numbers.
enum class XlsxDateKind { kNone, kDate, kTime, kDateTime };

// The kind of a built-in number format (its id; the code is empty) or of a format code.
XlsxDateKind BuiltInDateKind(int numFmtId);
XlsxDateKind FormatCodeDateKind(std::string_view code);

// A serial number as the .xls reader gives a date cell: "yyyy-mm-dd", "hh:nn:ss" or
// "yyyy-mm-dd hh:nn:ss"; no value when the serial is outside the dates a workbook can hold.
// The 1900 base counts the day 1900-02-29 that did not exist, as the spreadsheet programs do.
std::optional<std::string> SerialDateText(double serial, bool date1904, XlsxDateKind kind);

}  // namespace ravonde
