// The system's side of the platform interfaces, on the real file system and loader.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/codepage.h"
#include "base/command_line.h"
#include "platform/dynamic_library.h"
#include "platform/executable_path.h"
#include "platform/file.h"
#include "platform/launcher.h"
#include "platform/temp_file.h"
#include "platform/thread_id.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFileBytes;

TEST(OutputFile, BlocksLandInTheirPlaceWhateverTheOrder) {
  TempDir dir;
  const auto path = dir.path() / "out.bin";
  WriteFileBytes(path, std::string(100, 'x'));  // an earlier, longer file is emptied
  std::string error;
  std::unique_ptr<OutputFile> file = CreateOutputFile(path.string(), error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(file->Size(), 0);
  // The later block is written first. The explicit length of 7 keeps the zero byte, at which a
  // plain literal would end.
  EXPECT_TRUE(file->WriteAt(6, std::string_view("world\0!", 7), error)) << error;
  EXPECT_TRUE(file->WriteAt(0, "hello ", error)) << error;
  // An empty block succeeds without stretching the file: the size stays 6 + 7 = 13, not 20.
  EXPECT_TRUE(file->WriteAt(20, "", error));
  EXPECT_EQ(file->Size(), 13);
  // The object is destroyed before the file is read back, so the check sees what is left after
  // closing.
  file.reset();
  EXPECT_EQ(ReadFileBytes(path), std::string("hello world\0!", 13));
}

TEST(OutputFile, TellsTheSystemsReason) {
  TempDir dir;
  std::string error;
  EXPECT_EQ(CreateOutputFile((dir.path() / "missing" / "out.bin").string(), error), nullptr);
  EXPECT_EQ(error, "No such file or directory");

  // A device that takes no byte: the write fails and says why.
  std::unique_ptr<OutputFile> full = CreateOutputFile("/dev/full", error);
  ASSERT_NE(full, nullptr) << error;
  // Cleared so that the reason left by the failed creation above cannot pass for the new one.
  error.clear();
  EXPECT_FALSE(full->WriteAt(0, "data", error));
  EXPECT_EQ(error, "No space left on device");
}

TEST(TempFile, EachCallMakesANewPrivateEmptyFile) {
  TempDir dir;
  std::string first = CreateTempFile(dir.folder(), "kvl~");
  std::string second = CreateTempFile(dir.folder(), "kvl~");
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    std::filesystem::path path(name);
    EXPECT_EQ(path.parent_path(), dir.path());
    EXPECT_EQ(path.filename().string().rfind("kvl~", 0), 0u) << name;
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    struct stat info {};
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
  EXPECT_EQ(CreateTempFile(dir.folder() + "missing/", "kvl~"), "");
}

TEST(DynamicLibrary, OpensFindsAndCloses) {
  // The build has to define this macro as the path of a library that exports init but not
  // describe.
  void* library = OpenLibrary(PLUGIN_FIXTURE_named);
  ASSERT_NE(library, nullptr) << LibraryError();
  // A symbol is a bare address: the compiler cannot check that this signature matches the
  // library's function.
  auto init = reinterpret_cast<const char* (*)()>(LibrarySymbol(library, "init"));
  ASSERT_NE(init, nullptr);
  // Compared while the library is open, since the text may lie in its memory.
  EXPECT_STREQ(init(), "{\"name\":\"测试插件\",\"type\":1}");
  EXPECT_EQ(LibrarySymbol(library, "describe"), nullptr);
  EXPECT_NE(LibraryError().find("describe"), std::string::npos);
  CloseLibrary(library);
}

TEST(DynamicLibrary, ExplainsAFileThatIsNoLibrary) {
  TempDir dir;
  const auto notLibrary = dir.path() / "plugin.so";
  WriteFileBytes(notLibrary, "not a library");
  // Two different failures: a file that exists but cannot be loaded, and no file at all. Both
  // messages have to name the path.
  for (const std::filesystem::path& path : {notLibrary, dir.path() / "missing.so"}) {
    EXPECT_EQ(OpenLibrary(path.string()), nullptr);
    EXPECT_NE(LibraryError().find(path.string()), std::string::npos) << path;
    EXPECT_EQ(LibraryError(), "");  // told once
  }
}

TEST(Launcher, HandsEachArgumentOverAsItIsWithoutAShell) {
  testing::TempDir dir;
  // A name that a shell would split, expand or chain.
  const std::string name = (dir.path() / "推广 一群;$(touch x)*").string();
  // touch creates a file of exactly the name it receives, so a name split at its space would leave
  // the expected file missing.
  ASSERT_TRUE(NativeLauncher().Open("touch", Ansi(JoinCommandLine({name}))));
  // Open returning does not mean that touch has finished, so the file is awaited for up to 200 *
  // 10 ms = 2 seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(name); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(std::filesystem::exists(name));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
  EXPECT_FALSE(NativeLauncher().Open("/no/such/program", ""));
  EXPECT_FALSE(NativeLauncher().Open("", "x"));
}

TEST(Process, NamesThisProgramAndItsThreads) {
  // Whoever runs the tests has to set this to the build folder, and the program has to lie at the
  // path below it.
  const char* binary = std::getenv("RAVONDE_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  EXPECT_TRUE(std::filesystem::equivalent(
      ExecutablePath(), std::filesystem::path(binary) / "tests/platform/platform_tests"));

  // The main thread's number is the process's; another thread has its own.
  EXPECT_EQ(CurrentThreadId(), static_cast<long>(getpid()));
  long other = 0;
  // join comes before other is read, so the thread's write is complete and there is no race.
  std::thread([&] { other = CurrentThreadId(); }).join();
  EXPECT_NE(other, 0);
  EXPECT_NE(other, CurrentThreadId());
}

}  // namespace
}  // namespace ravonde
