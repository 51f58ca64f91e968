#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

typedef struct zip zip_t;
typedef struct zip_file zip_file_t;

namespace ravonde {

// What the .xlsx reader accepts at most. A workbook past any of them is refused, never unpacked
// whole: parts are inflated in pieces with a running count. The platform's export of 65535 rows
// is about 55 MiB of sheet and 50 MiB of shared strings; the sheet's cap is the 512 MiB of rows
// the import takes from the reader.
struct XlsxLimits {
  int64_t entries = 10000;                   // a workbook has a dozen
  int64_t smallPartBytes = 16ll << 20;       // the parts held whole: workbook, relations, styles
  int64_t sheetBytes = 512ll << 20;          // read twice, in pieces
  int64_t sharedStringsBytes = 512ll << 20;  // read once, in pieces
  int64_t totalBytes = 2048ll << 20;         // everything inflated, each reading counted
  size_t xmlDepth = 64;                      // a sheet nests 7 deep
  size_t xmlToken = 1 << 20;                 // one tag or text run; a cell holds 32767 characters
  int64_t sharedStrings = 8 << 20;           // their count
  int64_t sharedStringTextBytes = 256ll << 20;  // their text, which is held
  int64_t rows = 1 << 20;                       // the format's own limits
  int columns = 1 << 14;
  size_t rowTextBytes = 4 << 20;  // the text of one row's cells
};

// The parts of a ZIP archive, found by name without regard to letter case (as the package's
// part names are compared), inflated under the limits.
class XlsxPackage {
 public:
  explicit XlsxPackage(const XlsxLimits& limits) : limits_(limits) {}
  ~XlsxPackage();
  XlsxPackage(const XlsxPackage&) = delete;
  XlsxPackage& operator=(const XlsxPackage&) = delete;

  // False with the reason in Error() when the file is no archive, is damaged or has too many
  // entries.
  bool Open(const std::string& fileName);
  void Close();
  bool Has(std::string_view part) const;

  // One part inflated in pieces. A reading past its cap or the package's total fails.
  class Part {
   public:
    ~Part();
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;
    // Up to n bytes: the count, 0 at the end, -1 on a failure (the reason in the package's
    // Error()).
    std::ptrdiff_t Read(char* buffer, size_t n);

   private:
    friend class XlsxPackage;
    Part(XlsxPackage& package, zip_file_t* file, std::string name, int64_t cap)
        : package_(package), file_(file), name_(std::move(name)), cap_(cap) {}
    XlsxPackage& package_;
    zip_file_t* file_;
    std::string name_;
    int64_t cap_;
    int64_t read_ = 0;
  };

  // Null with the reason in Error() when the part is missing or cannot be inflated.
  std::unique_ptr<Part> OpenPart(std::string_view name, int64_t cap);
  // The whole part, at most `cap` bytes of it.
  bool ReadPart(std::string_view name, int64_t cap, std::string& bytes);

  const std::string& Error() const { return error_; }
  const XlsxLimits& limits() const { return limits_; }

 private:
  bool Fail(std::string error);

  XlsxLimits limits_;
  zip_t* archive_ = nullptr;
  int64_t inflated_ = 0;
  std::string error_;
};

}  // namespace ravonde
