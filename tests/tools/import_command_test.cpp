// import and coupons search as a user runs them on files that are missing or damaged.
#include <gtest/gtest.h>

#include <string>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

TEST(ImportCommand, AMissingFileIsAnErrorNotADamagedList) {
  TempDir dir;
  const std::string missing = (dir.path() / "no-such-export.xls").string();
  CliResult result = RunCli({"import", missing, "--library", dir.folder(), "--quiet"});
  // The same status as for a damaged library, so the message alone tells the two cases apart; the
  // next checks look at both texts.
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("cannot read " + missing), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("好单库列表已损坏"), std::string::npos) << result.err;
}

TEST(ImportCommand, ADamagedLibraryIsNamedAsSuchBySearch) {
  TempDir dir;
  // Without --user the search reads 0.cdb. 8192 bytes of x give it a file that has content but is
  // no library.
  WriteFileBytes(dir.path() / "0.cdb", std::string(8192, 'x'));
  CliResult result = RunCli({"coupons", "search", "--library", dir.folder()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("is damaged; an update (import) will rebuild it"), std::string::npos)
      << result.err;

  // An empty file counts as a library without coupons, not as a damaged one. It is named 1.cdb
  // because --user 1 selects it.
  WriteFileBytes(dir.path() / "1.cdb", "");
  CliResult empty = RunCli({"coupons", "search", "--library", dir.folder(), "--user", "1"});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("has no coupons yet"), std::string::npos) << empty.err;
}

}  // namespace
}  // namespace ravonde::testing
