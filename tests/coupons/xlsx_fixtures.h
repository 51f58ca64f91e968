#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace ravonde::testing {

// The parts of a workbook package by name.
using XlsxParts = std::map<std::string, std::string>;

// A workbook with one sheet named `sheet` whose <sheetData> holds `rows`; `sharedStrings` are
// the <si> items of a shared-strings part (none without it), `cellXfs` and `numFmts` the
// inside of those elements of a styles part (none when both are empty).
struct WorkbookContent {
  std::string sheet = "page1";
  std::string rows;
  std::string sharedStrings;
  bool withSharedStrings = true;
  std::string numFmts;
  std::string cellXfs;
  bool date1904 = false;
};
XlsxParts WorkbookParts(const WorkbookContent& book);

// A ZIP archive of the parts, deflated.
std::string ZipOf(const XlsxParts& parts);
void WriteXlsx(const std::filesystem::path& file, const XlsxParts& parts);

// A workbook whose sheet is `inflatedBytes` of valid XML (comments after the first rows) that
// deflates to a few hundred bytes per MiB: a zip bomb. Its header states the true size.
void WriteZipBomb(const std::filesystem::path& file, uint64_t inflatedBytes);

}  // namespace ravonde::testing
