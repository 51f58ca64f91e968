/*
 * Checks how versions are ordered and when a package staged in the program folder counts as an
 * update. For newVersion, Stage writes a package and an update.ini into the Update subfolder, with
 * Manifest building the ini text, and the test then asks on behalf of product rvnd at 1.0.0.
 * Product, a higher version, the package file and its digest all have to fit, so each refusal case
 * spoils one of them.
 */
#include "app/update_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/build_settings.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

namespace fs = std::filesystem;

TEST(CompareVersions, OrdersDottedNumbers) {
  struct Case {
    const char* a;
    const char* b;
    std::optional<int> order;
  };
  // Parts are compared as numbers, so 1.10 is above 1.9, and missing parts count as zero, so 1.2.0
  // equals 1.2. An empty text, an empty part, a letter, a space or a sign gives no order at all.
  const Case cases[] = {
      {"1.2.0", "1.2", 0}, {"1.10", "1.9", 1},   {"0.1.0.0", "0.1.0.1", -1},
      {"2", "1.99.99", 1}, {"1.2.x", "1.2", {}}, {"", "1.0", {}},
      {"1..2", "1.2", {}}, {"1.2", " 1.2", {}},  {"-1", "1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(CompareVersions(c.a, c.b), c.order);
  }
}

TEST(ExeVersion, IsTheBuildsVersionAndStaysValid) {
  const char* first = exeVersion("/any/path");
  EXPECT_EQ(std::string(first), LoadProcessSettings().programVersion);
  // This compares the pointers, not the texts: a call with another path must give the same
  // address, so a pointer from an earlier call stays usable.
  EXPECT_EQ(exeVersion("/another"), first);
}

// A program folder whose "Update" folder can hold a staged package.
class NewVersionTest : public ::testing::Test {
 protected:
  // The program folder as ProgramFolder gives it.
  std::string Folder() const { return dir_.path().string() + "/"; }

  // With the defaults the package holds "abc", which matches kAbcDigest, so a test needs to vary
  // only the manifest.
  void Stage(const std::string& manifest, const std::string& package = "package.tar",
             const std::string& content = "abc") {
    fs::create_directories(dir_.path() / "Update");
    testing::WriteFileBytes(dir_.path() / "Update" / package, content);
    testing::WriteFileBytes(dir_.path() / "Update" / "update.ini", manifest);
  }

  testing::TempDir dir_;
};

// SHA-256 of "abc".
constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

std::string Manifest(const std::string& product, const std::string& version,
                     const std::string& package, const std::string& digest) {
  return "[update]\r\nproduct=" + product + "\r\nversion=" + version + "\r\npackage=" + package +
         "\r\nsha256=" + digest + "\r\n";
}

TEST_F(NewVersionTest, NothingStagedMeansNoUpdate) {
  EXPECT_FALSE(newVersion("rvnd", "1.0.0", Folder()));
}

TEST_F(NewVersionTest, VerifiedNewerPackageIsAnUpdate) {
  Stage(Manifest("rvnd", "1.0.1", "package.tar", kAbcDigest));
  EXPECT_TRUE(newVersion("rvnd", "1.0.0", Folder()));
}

TEST_F(NewVersionTest, EveryFlawOfTheStagedPackageMeansNoUpdate) {
  struct Case {
    const char* what;
    std::string manifest;
  };
  const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
  // Rows that are not about the version use 2.0.0, well above 1.0.0, so they can be refused only
  // for the flaw they name.
  const Case cases[] = {
      {"same version", Manifest("rvnd", "1.0.0", "package.tar", kAbcDigest)},
      {"older version", Manifest("rvnd", "0.9.9", "package.tar", kAbcDigest)},
      {"version that is no number", Manifest("rvnd", "1.0.x", "package.tar", kAbcDigest)},
      {"other product", Manifest("other", "2.0.0", "package.tar", kAbcDigest)},
      {"wrong digest", Manifest("rvnd", "2.0.0", "package.tar", std::string(64, '0'))},
      {"no digest", Manifest("rvnd", "2.0.0", "package.tar", "")},
      {"missing package", Manifest("rvnd", "2.0.0", "absent.tar", kAbcDigest)},
      {"package outside the folder", Manifest("rvnd", "2.0.0", "../package.tar", kAbcDigest)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage(c.manifest);
    // Puts a matching file where ../package.tar points, so that row is refused for leaving the
    // folder and not because the file is missing.
    testing::WriteFileBytes(dir_.path() / "package.tar", "abc");
    EXPECT_FALSE(newVersion("rvnd", "1.0.0", Folder()));
  }
  Stage(Manifest("rvnd", "2.0.0", "package.tar", upper));
  EXPECT_TRUE(newVersion("rvnd", "1.0.0", Folder()))
      << "the digest is compared without regard to case";
}

}  // namespace
}  // namespace ravonde
