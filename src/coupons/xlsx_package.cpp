/*
 * Unpacks parts of a ZIP archive through libzip, with limits on the number of entries, on each
 * part and on the total unpacked. Open checks the entries, OpenPart hands out a Part, and ReadPart
 * drains one into a string. All parts add to the package's inflated_ total, which Open resets, so
 * reading a part twice counts twice. Part::Read uses the package's limits and error text, so the
 * package must outlive its parts.
 */
#include "coupons/xlsx_package.h"

#include <zip.h>

#include <algorithm>

namespace ravonde {
namespace {

std::string SizeText(int64_t bytes) {
  // 1048576 gives "1 MiB", while 1500000 is no exact multiple and gives "1500000 bytes".
  if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  // The text is copied before zip_error_fini, which may free the string it came from.
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Part names in relations may start with a slash; the archive's names do not.
std::string EntryName(std::string_view part) {
  while (!part.empty() && part.front() == '/') part.remove_prefix(1);
  return std::string(part);
}

}  // namespace

XlsxPackage::~XlsxPackage() {
  Close();
}

bool XlsxPackage::Fail(std::string error) {
  // The first reason is kept, so a follow-up failure does not hide the cause; Open clears it.
  if (error_.empty()) error_ = std::move(error);
  return false;
}

bool XlsxPackage::Open(const std::string& fileName) {
  Close();
  error_.clear();
  inflated_ = 0;
  int code = 0;
  archive_ = zip_open(fileName.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive_ == nullptr) {
    if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN || code == ZIP_ER_READ) {
      return Fail("the file does not exist or cannot be read");
    }
    return Fail("the workbook archive is damaged (" + ZipErrorText(code) + ")");
  }
  const zip_int64_t entries = zip_get_num_entries(archive_, 0);
  if (entries < 0 || entries > limits_.entries) {
    // Closing here means a failed Open leaves no archive behind for Has or OpenPart to use.
    Close();
    return Fail("the workbook archive has too many entries");
  }
  return true;
}

void XlsxPackage::Close() {
  // The archive is only read, so it is discarded; zip_discard writes nothing back.
  if (archive_ != nullptr) zip_discard(archive_);
  archive_ = nullptr;
}

bool XlsxPackage::Has(std::string_view part) const {
  return archive_ != nullptr &&
         zip_name_locate(archive_, EntryName(part).c_str(), ZIP_FL_NOCASE) >= 0;
}

std::unique_ptr<XlsxPackage::Part> XlsxPackage::OpenPart(std::string_view name, int64_t cap) {
  if (archive_ == nullptr) {
    Fail("the workbook is not open");
    return nullptr;
  }
  const std::string entry = EntryName(name);
  const zip_int64_t index = zip_name_locate(archive_, entry.c_str(), ZIP_FL_NOCASE);
  if (index < 0) {
    Fail("the workbook has no part " + entry);
    return nullptr;
  }
  zip_file_t* file = zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (file == nullptr) {
    Fail("the part " + entry + " cannot be unpacked (" +
         std::string(zip_error_strerror(zip_get_error(archive_))) + ")");
    return nullptr;
  }
  return std::unique_ptr<Part>(new Part(*this, file, entry, cap));
}

bool XlsxPackage::ReadPart(std::string_view name, int64_t cap, std::string& bytes) {
  bytes.clear();
  std::unique_ptr<Part> part = OpenPart(name, cap);
  if (!part) return false;
  char piece[64 * 1024];
  while (true) {
    std::ptrdiff_t got = part->Read(piece, sizeof piece);
    // bytes keeps what arrived before the failure, so callers must go by the result.
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(piece, static_cast<size_t>(got));
  }
}

XlsxPackage::Part::~Part() {
  zip_fclose(file_);
}

std::ptrdiff_t XlsxPackage::Part::Read(char* buffer, size_t n) {
  // One byte more than the cap is asked for, to tell a part of exactly the cap from a larger.
  const int64_t room = cap_ - read_ + 1;
  const int64_t totalRoom = package_.limits_.totalBytes - package_.inflated_ + 1;
  const int64_t ask = std::min<int64_t>({static_cast<int64_t>(n), room, totalRoom});
  // Reached once a limit has been passed. With a cap of 100 and 100 bytes read, room is 1; if that
  // byte exists, read_ becomes 101 and the call fails below, and the next call finds room 0. An n
  // of 0 ends here as well, so callers must pass a real buffer.
  if (ask <= 0) {
    package_.Fail("the part " + name_ + " cannot be read further");
    return -1;
  }
  const zip_int64_t got = zip_fread(file_, buffer, static_cast<zip_uint64_t>(ask));
  if (got < 0) {
    package_.Fail("the part " + name_ + " is damaged (" +
                  std::string(zip_error_strerror(zip_file_get_error(file_))) + ")");
    return -1;
  }
  // Both totals are raised before the checks, so the excess byte stays counted and later reads are
  // refused too.
  read_ += got;
  package_.inflated_ += got;
  if (read_ > cap_) {
    package_.Fail("the part " + name_ + " unpacks to more than " + SizeText(cap_));
    return -1;
  }
  if (package_.inflated_ > package_.limits_.totalBytes) {
    package_.Fail("the workbook unpacks to more than " + SizeText(package_.limits_.totalBytes));
    return -1;
  }
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace ravonde
