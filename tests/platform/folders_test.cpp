/*
 * Checks on the real file system how the program picks its own folder, its temp folder and the
 * names of new files and pictures. A test puts a folder into settings_, and the fixture's
 * ProgramFolder() passes those settings on, so the setting has to come before the call.
 * Environment variables are replaced through ScopedEnv objects in the scope of the call that reads
 * them. Expected folders are written with forward slashes and one at the end, the form in which
 * the results are compared.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "base/build_defaults.h"
#include "base/build_settings.h"
#include "base/date_time.h"
#include "base/file_path.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "support/win32_rights.h"
#endif

namespace ravonde {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnv;

#ifdef _WIN32
constexpr const char* kExecutable = "platform_tests.exe";
// GetTempPathW's first choice.
constexpr const char* kTempVariable = "TMP";
#else
// Has to match the file name of the built test program, which the first test looks for in the
// program folder.
constexpr const char* kExecutable = "platform_tests";
constexpr const char* kTempVariable = "TMPDIR";
#endif

// A folder as the program holds it: "/" for its separators and at its end.
std::string Held(const fs::path& folder) {
  std::string text = PathText(folder);
  std::replace(text.begin(), text.end(), '\\', '/');
  // back() needs a text that is not empty. A final slash is kept and not doubled: "/tmp" and
  // "/tmp/" both give "/tmp/", and a Windows folder C:\a gives "C:/a/".
  return text.back() == '/' ? text : text + "/";
}

// GoogleTest builds a new fixture for each test, so a folder configured by one test does not reach
// the next.
class FoldersTest : public ::testing::Test {
 protected:
  void UseProgramFolder(const std::string& folder) { settings_.programFolder = folder; }
  // The qualified name is needed: inside the class the plain one finds this member, which takes no
  // argument.
  std::string ProgramFolder() const { return ravonde::ProgramFolder(settings_); }

  testing::TempDir dir_;
  BuildSettings settings_ = DefaultBuildSettings();
};

TEST_F(FoldersTest, ProgramFolderIsTheExecutablesOrTheConfiguredOne) {
  UseProgramFolder("");
  std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // Finding the test program itself there shows that the folder is the executable's, without
  // spelling out a build path.
  EXPECT_TRUE(fs::exists(FilePath(folder + kExecutable)));

  // With or without its final slash, the configured folder comes out with exactly one.
  UseProgramFolder("/opt/ravonde");
  EXPECT_EQ(ProgramFolder(), "/opt/ravonde/");
  UseProgramFolder("/opt/ravonde/");
  EXPECT_EQ(ProgramFolder(), "/opt/ravonde/");
}

TEST_F(FoldersTest, CanCreateFilesProbesTheFolderAndLeavesNothing) {
  EXPECT_TRUE(CanCreateFiles(dir_.folder()));
  // A probe file left behind would show here.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  EXPECT_FALSE(CanCreateFiles((dir_.path() / "missing").string()));
  // Nobody, root included, creates files here.
  EXPECT_FALSE(CanCreateFiles("/proc"));
  // Closed by its permission bits: refused, except to root, which the system lets write.
  fs::path closed = dir_.path() / "closed";
  fs::create_directory(closed);
  fs::permissions(closed, fs::perms::owner_read | fs::perms::owner_exec);
#ifdef _WIN32
  // The read-only attribute of a folder keeps no file out of it on Windows.
  EXPECT_TRUE(CanCreateFiles(Held(closed)));
#else
  // The expected value is asked of the system, not fixed: for an ordinary user both sides are
  // false, for root both are true.
  EXPECT_EQ(CanCreateFiles(closed.string()), access(closed.c_str(), W_OK) == 0);
#endif
  // The rights come back before the test ends, so that the later removal does not meet a closed
  // folder.
  fs::permissions(closed, fs::perms::owner_all);
}

// The rows pin the order of the choice. A configured folder wins, then the executable's folder if
// files can be created there, then the user's data folder, and without an absolute one the
// executable's folder again. The installed programs' folder goes straight to the data folder,
// writable or not.
TEST_F(FoldersTest, AProgramThatCannotWriteBesideItselfUsesTheUsersDataFolder) {
  const std::string installed = build_defaults::kInstalledProgramsFolder;
  struct Case {
    const char* what;
    std::string executableFolder;
    std::optional<std::string> dataVariable;  // XDG_DATA_HOME; on Windows LOCALAPPDATA
    std::optional<std::string> homeFolder;    // HOME; unused on Windows
    std::string configured;
    std::string expected;
  };
#ifdef _WIN32
  // Held has already put a slash at the end, so the Windows rows append "ravonde/" where the
  // others append "/ravonde/".
  const std::string data = Held(dir_.path() / "local");
  const Case cases[] = {
      {"portable", dir_.folder(), data, {}, "", dir_.folder()},
      {"configured", "/proc", data, {}, "/opt/ravonde", "/opt/ravonde/"},
      {"read-only, LOCALAPPDATA", "/proc", data, {}, "", data + "ravonde/"},
      {"relative LOCALAPPDATA is ignored", "/proc", "local", {}, "", "/proc/"},
      {"no LOCALAPPDATA", "/proc", std::nullopt, {}, "", "/proc/"},
      {"the installed programs' folder", installed, data, {}, "", data + "ravonde/"},
  };
  const char* dataVariable = "LOCALAPPDATA";
#else
  // Neither folder is created: the choice has to work from the names alone, and the check after
  // the loop relies on that.
  const std::string home = (dir_.path() / "home").string();
  const std::string data = (dir_.path() / "data").string();
  const Case cases[] = {
      {"portable", dir_.folder(), data, home, "", dir_.folder()},
      {"configured", "/proc", data, home, "/opt/ravonde", "/opt/ravonde/"},
      {"read-only, XDG_DATA_HOME", "/proc", data, home, "", data + "/ravonde/"},
      {"read-only, HOME", "/proc/", std::nullopt, home, "", home + "/.local/share/ravonde/"},
      {"relative XDG_DATA_HOME is ignored", "/proc", "data", home, "",
       home + "/.local/share/ravonde/"},
      {"no home at all", "/proc", std::nullopt, std::nullopt, "", "/proc/"},
      // Even for root, who may write there.
      {"the installed programs' folder", installed, data, home, "", data + "/ravonde/"},
  };
  const char* dataVariable = "XDG_DATA_HOME";
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both variables are replaced in each row, so the environment of whoever runs the tests cannot
    // decide a result. A missing optional becomes a null pointer, which stands for a variable that
    // is not set.
    ScopedEnv xdg(dataVariable, c.dataVariable ? c.dataVariable->c_str() : nullptr);
    ScopedEnv homeEnv("HOME", c.homeFolder ? c.homeFolder->c_str() : nullptr);
    UseProgramFolder(c.configured);
    // The executable's folder is handed in, which lets a row pretend that the program lies in
    // /proc or among the installed ones.
    EXPECT_EQ(ProgramFolderOf(settings_, c.executableFolder), c.expected);
  }
  EXPECT_TRUE(fs::is_empty(dir_.path()));  // choosing creates nothing
}

TEST_F(FoldersTest, TempFolderComesFromTheEnvironment) {
  {
    ScopedEnv env(kTempVariable, PathText(dir_.path()).c_str());
    EXPECT_EQ(GetTempFolder(), Held(dir_.path()));
  }
  {
    ScopedEnv env(kTempVariable, nullptr);
#ifdef _WIN32
    // Then TEMP, the user's profile folder or the Windows folder: some absolute folder.
    ScopedEnv temp("TEMP", nullptr);
    EXPECT_TRUE(FilePath(GetTempFolder()).is_absolute()) << GetTempFolder();
#else
    EXPECT_EQ(GetTempFolder(), "/tmp/");
#endif
  }
  // Outside both blocks the run's own environment counts, so only the final slash can be expected.
  EXPECT_EQ(TempFolder().back(), '/');
}

TEST_F(FoldersTest, NewTempFileIsEmptyPrivateAndUnique) {
  ScopedEnv env(kTempVariable, PathText(dir_.path()).c_str());
  std::string first = NewTempFileName();
  std::string second = NewTempFileName();
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    // Compares the folders themselves, not their spelling, which may differ in separators.
    EXPECT_TRUE(fs::equivalent(FilePath(name).parent_path(), dir_.path())) << name;
    // A search from position 0 backwards can match only at the start, so 0 means that the name
    // begins with the prefix.
    EXPECT_EQ(FilePath(name).filename().string().rfind("kvl~", 0), 0u) << name;
    EXPECT_TRUE(fs::is_regular_file(FilePath(name)));
    EXPECT_EQ(fs::file_size(FilePath(name)), 0u);
#ifdef _WIN32
    // The user alone, whatever the folder would pass on.
    testing::ExpectOnlyTheUser(FilePath(name));
#else
    struct stat info {};
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    // The mask drops the file type bits; 0600 lets the owner read and write and gives others
    // nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
  }
}

TEST_F(FoldersTest, NewTempFileFailsInAMissingFolder) {
  ScopedEnv env(kTempVariable, PathText(dir_.path() / "missing").c_str());
  EXPECT_EQ(NewTempFileName(), "");
}

// The picture name that NewPictureFileName gives at the given moment.
std::string PictureNameAt(std::chrono::system_clock::time_point at, std::string* date) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  const std::tm local = LocalTimeOf(seconds);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give "2024-03-05".
  std::snprintf(text, sizeof text, "%.4d-%.2d-%.2d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday);
  // Copied out before the same buffer is filled with the name.
  if (date) *date = text;
  // Hour, minute, second and the milliseconds within the second: 12:34:56.078 gives
  // "123456078.jpg".
  std::snprintf(text, sizeof text, "%.2d%.2d%.2d%.3d.jpg", local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(ms % 1000));
  return text;
}

TEST_F(FoldersTest, NewPictureFileNameSkipsTakenNames) {
  UseProgramFolder(dir_.path().string());
  // Take every name of the next 300 milliseconds: the call must wait past all of them.
  auto now = std::chrono::system_clock::now();
  std::string date;
  // Only the date is wanted here, for the folder that the taken names go into.
  PictureNameAt(now, &date);
  fs::path folder = dir_.path() / "Images" / date;
  fs::create_directories(folder);
  std::set<std::string> taken;
  for (int ms = 0; ms < 300; ++ms) {
    std::string name = PictureNameAt(now + std::chrono::milliseconds(ms), nullptr);
    testing::WriteFileBytes(folder / name, "");
    taken.insert(name);
  }

  std::string picture = NewPictureFileName(ProgramFolder());
  fs::path path(picture);
  EXPECT_EQ(path.parent_path(), folder);
  std::string name = path.filename().string();
  // Nine digits for the time and four characters of ".jpg" make 13.
  EXPECT_TRUE(
      name.size() == 13 && name.ends_with(".jpg") &&
      std::all_of(name.begin(), name.begin() + 9, [](char c) { return c >= '0' && c <= '9'; }))
      << picture;
  EXPECT_EQ(taken.count(path.filename().string()), 0u) << picture;
  EXPECT_FALSE(fs::exists(path));  // a name only
}

TEST_F(FoldersTest, NewPictureFileNameCreatesTheDateFolder) {
  UseProgramFolder(dir_.folder());
  std::string before;
  // Midnight may pass during the call, so the date is taken before and after it, and either one is
  // accepted.
  PictureNameAt(std::chrono::system_clock::now(), &before);
  std::string picture = NewPictureFileName(ProgramFolder());
  std::string after;
  PictureNameAt(std::chrono::system_clock::now(), &after);

  fs::path folder = fs::path(picture).parent_path();
  EXPECT_TRUE(folder == dir_.path() / "Images" / before || folder == dir_.path() / "Images" / after)
      << picture;
  EXPECT_TRUE(fs::is_directory(folder));
  // The program folder already ends in a slash; adding another before "Images" would show here.
  EXPECT_EQ(picture.find("//"), std::string::npos);
}

TEST_F(FoldersTest, NewPictureFileNameThrowsWhenTheFolderCannotBeMade) {
  UseProgramFolder(dir_.path().string());
  // A plain file holds the name "Images", so no date folder can be made below it, and the call has
  // to throw instead of naming a picture in a folder that does not exist.
  testing::WriteFileBytes(dir_.path() / "Images", "not a folder");
  EXPECT_THROW(NewPictureFileName(ProgramFolder()), std::runtime_error);
}

}  // namespace
}  // namespace ravonde
