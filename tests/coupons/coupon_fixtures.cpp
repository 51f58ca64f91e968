/*
 * Builds the inputs of the coupon tests and records what the program would show. A coupon export
 * comes from a Python script run as a program of its own; an earlier library is written straight
 * into its file with SQL, without the importer. The presenters append crash reports and message
 * texts to lists, so a test can check them once the code under test has run.
 */
#include "coupon_fixtures.h"

#include <gtest/gtest.h>

#include <mutex>

#include "base/build_settings.h"
#include "store/sqlite_connection.h"
#include "support/run_program.h"
#include "support/server_child.h"
#include "support/temp_dir.h"

namespace ravonde::testing {

void GenerateCouponExport(const std::filesystem::path& file, const ExportOptions& options,
                          const std::filesystem::path& expectFile) {
  std::string script = NativePath(SourceDir() / "tools/coupon-export/make_coupon_export.py");
  std::vector<std::string> args = {script, NativePath(file)};
  args.insert(args.end(),
              {"--rows", std::to_string(options.rows), "--seed", std::to_string(options.seed),
               "--sheet", options.sheet, "--empty-id-at", std::to_string(options.emptyIdAt)});
  args.push_back("--format");
  args.push_back(options.format);
  if (options.inlineStrings) args.push_back("--inline-strings");
  if (options.edgeCases) args.push_back("--edge-cases");
  if (!expectFile.empty()) {
    args.push_back("--expect");
    args.push_back(NativePath(expectFile));
  }
  // Put in front last, so the command reads interpreter, script, output file, then the options.
  args.insert(args.begin(), kPython);
  ASSERT_EQ(RunProgram(args), 0) << "the generator failed";
}

void WriteCouponsTable(const std::string& databaseFile, const std::vector<StoredCoupon>& rows) {
  SqliteConnection db;
  ASSERT_TRUE(db.Open(databaseFile));
  ASSERT_TRUE(db.Exec("drop table if exists coupons"));
  ASSERT_TRUE(db.Exec(kCreateCouponsTable));
  // Prepared only after the table exists: SQLite looks up the table and its columns when it
  // prepares.
  SqliteStatement insert(db,
                         "insert into coupons(id,title,class,price,couponPrice,couponMinPrice,"
                         "rate,tmall,URL,image) values(?,?,?,?,?,?,?,?,?,?)");
  ASSERT_TRUE(insert.ok());
  ASSERT_TRUE(db.Exec("begin"));  // one write of the file, not one a row
  for (const StoredCoupon& row : rows) {
    insert.BindInt64(1, row.id);
    insert.BindText(2, row.title);
    insert.BindText(3, row.klass);
    insert.BindDouble(4, row.price);
    insert.BindDouble(5, row.couponPrice);
    insert.BindDouble(6, row.couponMinPrice);
    insert.BindDouble(7, row.rate);
    insert.BindInt64(8, row.tmall);
    insert.BindText(9, row.url);
    insert.BindText(10, row.image);
    ASSERT_EQ(insert.Step(), SQLITE_DONE);
    // A statement that has run to its end is reset before it takes the next row's values.
    insert.Reset();
  }
  ASSERT_TRUE(db.Exec("commit"));
}

void RecordingPresenters::Present(const CrashReport& report) {
  crashes.push_back(report);
}

int RecordingPresenters::Present(const std::string& text, MessageKind, unsigned buttons,
                                 const std::string&) {
  boxes.push_back(text);
  // Answers at once: Yes where the box offers that button, OK otherwise.
  return (buttons & kButtonYes) != 0 ? kIdYes : kIdOk;
}

}  // namespace ravonde::testing
