#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "alimama/records.h"
#include "base/build_settings.h"
#include "store/sqlite_connection.h"

namespace ravonde {

// A database file that cannot be opened, or a statement the database rejects. It carries the
// file, the statement and the database's message; nobody on the way catches it, so that it
// reaches the crash handler.
class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row of the library list: a product's text row with its figures (the textValue JSON),
// which are absent when the product has none.
struct TextBoxRow {
  int64_t auctionId = 0;
  std::string auctionTitle;
  int64_t addTime = 0;  // Unix seconds, local time
  int64_t useTime = 0;  // 0 until a later conversion overwrote the row
  std::optional<std::string> value;

  friend bool operator==(const TextBoxRow&, const TextBoxRow&) = default;
};

// The per-account material library: the texts of converted products, their figures, the
// signatures and the WeChat targets. Texts are stored as the ANSI bytes they are. Every
// operation throws DatabaseError when the database fails.
class MaterialLibrary {
 public:
  // Opens the file (creating it when missing), creates the missing tables and deletes the texts
  // added more than 30 days ago.
  explicit MaterialLibrary(const std::string& file);

  const std::string& file() const { return file_; }

  // Stores a product's text: a new row when the product has none, else, when overwrite is set,
  // new text, title and use time for its rows (the time it was added stays). Returns the
  // database's last inserted row number.
  int64_t SaveText(const TAuction& product, const std::string& html, bool overwrite);
  // Stores the product's figures {"endRate":..,"zkPrice":..}, replacing earlier ones. Returns
  // the database's last inserted row number.
  int64_t SaveValue(const TAuction& product);
  // The text of a product; empty when it has none.
  std::string LoadText(int64_t auctionId);
  // Removes the product's text rows and its figures.
  void DeleteProduct(int64_t auctionId);
  // All text rows, newest first, each with the product's figures.
  std::vector<TextBoxRow> ListTexts();

  std::vector<std::string> LoadSigns();
  // Replaces all signatures; entry k gets id k.
  void SaveSigns(const std::vector<std::string>& signs);
  std::vector<std::string> LoadWeixinTargets();
  void SaveWeixinTargets(const std::vector<std::string>& targets);

 private:
  bool HasTable(const std::string& name);
  void Execute(const std::string& sql);
  // The error carries why (a full disk: "磁盘空间不足"), the file, the statement and SQLite's
  // message.
  [[noreturn]] void Fail(const std::string& sql);
  // Runs work as one transaction: a failure anywhere in it (a full disk) leaves the file as it
  // was before.
  void InTransaction(const std::function<void()>& work);
  std::vector<std::string> LoadColumn(const std::string& sql, const std::string& column);
  void SaveList(const std::string& table, const std::string& column,
                const std::vector<std::string>& entries);

  std::string file_;
  SqliteConnection db_;
};

// The library file of a member: "Data/" + member id + ".udb" in the program folder.
std::string MaterialLibraryFile(const BuildSettings& build, int64_t memberId);

}  // namespace ravonde
