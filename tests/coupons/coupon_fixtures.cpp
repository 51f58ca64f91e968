#include "coupon_fixtures.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <mutex>

#include "base/build_settings.h"
#include "store/sqlite_connection.h"
#include "support/temp_dir.h"

extern char** environ;

namespace ravonde::testing {

void GenerateCouponExport(const std::filesystem::path& file, const ExportOptions& options,
                          const std::filesystem::path& expectFile) {
  std::string script = (SourceDir() / "tools/coupon-export/make_coupon_export.py").string();
  std::vector<std::string> args = {script,          file.string(),
                                   "--rows",        std::to_string(options.rows),
                                   "--seed",        std::to_string(options.seed),
                                   "--sheet",       options.sheet,
                                   "--empty-id-at", std::to_string(options.emptyIdAt)};
  args.push_back("--format");
  args.push_back(options.format);
  if (options.inlineStrings) args.push_back("--inline-strings");
  if (options.edgeCases) args.push_back("--edge-cases");
  if (!expectFile.empty()) {
    args.push_back("--expect");
    args.push_back(expectFile.string());
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the generator failed";
}

void WriteCouponsTable(const std::string& databaseFile, const std::vector<StoredCoupon>& rows) {
  SqliteConnection db;
  ASSERT_TRUE(db.Open(databaseFile));
  ASSERT_TRUE(db.Exec("drop table if exists coupons"));
  ASSERT_TRUE(db.Exec(kCreateCouponsTable));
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
  return (buttons & kButtonYes) != 0 ? kIdYes : kIdOk;
}

}  // namespace ravonde::testing
