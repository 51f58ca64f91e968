// The Windows side of the platform interfaces, on the real file system, loader and job objects.
// The window devices (win32_desktop.h) need a desktop and are tried by hand under Wine with the
// stand-in chat clients of tests/sending/win32_standin.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/command_line.h"
#include "platform/confined_process.h"
#include "platform/dynamic_library.h"
#include "platform/executable_path.h"
#include "platform/file.h"
#include "platform/temp_file.h"
#include "platform/thread_id.h"
#include "platform/win32/wide.h"

namespace ravonde {
namespace {

// The test program doubles as the confined child: started with this first argument it does
// what the second says, before GoogleTest runs.
constexpr wchar_t kChildFlag[] = L"--win32-test-child";

// What the parent writes into the memory block whose handle value is given to the child.
std::string InheritanceProbe(const std::wstring& value) {
  // Narrows each wide character to one char, which is enough for the decimal digits of a handle
  // value. Parent and child both build the text here, so the two sides cannot drift apart.
  return "inheritance probe " + std::string(value.begin(), value.end());
}

// Control never comes back to the caller: a mode ends the process or, for "spin", runs until the
// parent kills it. The exit codes keep the outcomes apart: 7 after printing, 3 when memory is
// refused, 0 for a finished run and 125 for an unknown mode.
[[noreturn]] void RunChild(const std::wstring& mode, const std::wstring& argument) {
  if (mode == L"print") {
    std::printf("hello from the child");
    std::fflush(stdout);
    std::exit(7);
  }
  if (mode == L"hungry") {
    // 10 MB at a time up to 4 GB, each touched.
    for (int i = 0; i < 400; ++i) {
      // The blocks are never freed, so the total grows with each turn. Committed memory counts
      // against a limit at once, and a refusal shows as a null pointer.
      void* block = VirtualAlloc(nullptr, 10 << 20, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
      if (block == nullptr) std::exit(3);
      std::memset(block, 1, 10 << 20);
    }
    std::exit(0);
  }
  if (mode == L"spin") {
    // volatile makes each turn a visible effect, so the compiler may not drop the endless loop.
    volatile unsigned long long turns = 0;
    for (;;) turns = turns + 1;
  }
  if (mode == L"handle") {
    // Whether the parent's inheritable memory block is open here under the same value. Its
    // contents tell it from a handle of the child's own that happens to have that value.
    HANDLE handle = reinterpret_cast<HANDLE>(
        static_cast<uintptr_t>(std::wcstoull(argument.c_str(), nullptr, 10)));
    // A length of 0 maps the whole block; a value that is no mapping handle here gives null.
    const void* view = MapViewOfFile(handle, FILE_MAP_READ, 0, 0, 0);
    const std::string expected = InheritanceProbe(argument);
    // The null check has to come first, as memcmp would read through the pointer. The + 1 includes
    // the ending zero, so a longer text that merely begins with the probe does not match.
    const bool inherited =
        view != nullptr && std::memcmp(view, expected.c_str(), expected.size() + 1) == 0;
    std::printf("%s", inherited ? "inherited" : "not inherited");
    std::fflush(stdout);
    std::exit(0);
  }
  std::exit(125);
}

// Initialized before main, which is how a child gets to RunChild without any test starting. In an
// ordinary run the flag is absent and the value is false. Code reached from here must not use
// globals that are initialized at run time further down, as they are not ready yet; kChildFlag is
// a constant and is.
const bool childStarted = [] {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  // The program, the flag and the mode make three words; the argument after them is optional.
  if (args != nullptr && count >= 3 && std::wstring(args[1]) == kChildFlag) {
    RunChild(args[2], count >= 4 ? args[3] : L"");
  }
  // Reached only in an ordinary run, as RunChild does not return. The words come as a single
  // allocation, so one LocalFree releases them all.
  if (args != nullptr) LocalFree(args);
  return false;
}();

// Paths as the program holds them: UTF-8.
std::string Utf8(const std::filesystem::path& path) {
  // u8string gives char8_t, which does not convert to std::string, so the bytes are copied over
  // unchanged.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A fresh folder whose name has Chinese characters, removed at the end.
class ChineseFolder {
 public:
  ChineseFolder() {
    path_ = std::filesystem::temp_directory_path() / u8"ravonde 测试文件夹";
    // The process id keeps runs at the same time apart, the counter the folders within one run. +=
    // appends to the name itself, where / would start a subfolder.
    path_ += " " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter_++);
    std::filesystem::create_directories(path_);
  }
  ~ChineseFolder() {
    std::error_code error;
    // The overload with an error code reports a failed removal without throwing, as an exception
    // leaving a destructor would end the program.
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }
  // Ends in a backslash, so a file name can be appended directly.
  std::string folder() const { return Utf8(path_) + "\\"; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// Other writers are not shared with, so opening fails while a handle with write access exists: the
// tests drop their OutputFile first. The text returned on failure then shows up in the comparison.
std::string ReadBytes(const std::filesystem::path& path) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<cannot open>";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  // A successful read of 0 bytes is the end of the file.
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
    if (bytes.size() >= 1 << 20) break;  // the start of a large sparse file is enough
  }
  CloseHandle(file);
  return bytes;
}

std::string ExecutableOfTest() {
  return ExecutablePath();
}

// Runs the test program as a confined child in mode; its output and end.
struct ChildRun {
  std::string output;
  ChildExit exit;
};

// The output is read to its end before Wait is called: a child whose pipe is full would block in
// its write and never exit. The function returns a value, so it cannot use ASSERT macros; it
// records a failure and returns what it has.
ChildRun RunConfined(const std::vector<std::string>& arguments, const ChildLimits& limits) {
  ConfinedProcess child;
  std::vector<std::string> words{ExecutableOfTest(), win32::Utf8(kChildFlag)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  ChildRun run;
  if (!child.Start(words, limits)) {
    ADD_FAILURE() << "cannot start " << words.front();
    return run;
  }
  char buffer[256];
  for (;;) {
    // The 30000 ms limit one read, not the whole run. A positive result is a count of bytes, 0 the
    // end of the output, and a negative one a timeout or an error, after which the child is
    // killed.
    std::ptrdiff_t got = child.Read(buffer, sizeof buffer, 30000);
    if (got <= 0) {
      if (got == 0) break;
      ADD_FAILURE() << "the child's output did not end (" << got << ")";
      run.exit = child.Kill();
      return run;
    }
    run.output.append(buffer, static_cast<size_t>(got));
  }
  run.exit = child.Wait();
  return run;
}

TEST(Win32OutputFile, BlocksLandInTheirPlaceInAChineseFolder) {
  ChineseFolder dir;
  const std::filesystem::path path = dir.path() / u8"输出.bin";
  std::string error;
  std::unique_ptr<OutputFile> file = CreateOutputFile(Utf8(path), error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_EQ(file->Size(), 0);
  EXPECT_TRUE(file->WriteAt(6, std::string_view("world\0!", 7), error)) << error;
  EXPECT_TRUE(file->WriteAt(0, "hello ", error)) << error;
  EXPECT_TRUE(file->WriteAt(20, "", error));
  EXPECT_EQ(file->Size(), 13);
  // Past 4 GB: the offset's high half counts.
  EXPECT_TRUE(file->WriteAt(5000000000LL, "x", error)) << error;
  EXPECT_EQ(file->Size(), 5000000001LL);
  file.reset();
  EXPECT_EQ(ReadBytes(path).substr(0, 13), std::string("hello world\0!", 13));
  std::filesystem::remove(path);

  // An earlier, longer file is emptied.
  file = CreateOutputFile(Utf8(path), error);
  ASSERT_NE(file, nullptr) << error;
  EXPECT_TRUE(file->WriteAt(0, "ab", error));
  file.reset();
  EXPECT_EQ(ReadBytes(path), "ab");
}

TEST(Win32OutputFile, TellsTheSystemsReason) {
  ChineseFolder dir;
  std::string error;
  EXPECT_EQ(CreateOutputFile(Utf8(dir.path() / "missing" / "out.bin"), error), nullptr);
  EXPECT_FALSE(error.empty());
  // The wording depends on the system's language, so the expected text is asked of the system too.
  // The folder is what is missing, hence the error for a path and not the one for a file.
  EXPECT_EQ(error, win32::ErrorText(ERROR_PATH_NOT_FOUND));
}

TEST(Win32TempFile, EachCallMakesANewEmptyFileWithTheWholePrefix) {
  ChineseFolder dir;
  const std::string first = CreateTempFile(dir.folder(), "kvl~");
  const std::string second = CreateTempFile(dir.folder(), "kvl~");
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, second);
  for (const std::string& name : {first, second}) {
    // Built from char8_t so that the bytes are read as UTF-8; a plain std::string would be taken
    // in the system's code page.
    const std::filesystem::path path(std::u8string(name.begin(), name.end()));
    EXPECT_TRUE(std::filesystem::equivalent(path.parent_path(), dir.path())) << name;
    // All four characters of the prefix, where GetTempFileNameW keeps three.
    EXPECT_EQ(Utf8(path.filename()).rfind("kvl~", 0), 0u) << name;
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // The user can write it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << name;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
  EXPECT_EQ(CreateTempFile(dir.folder() + "missing\\", "kvl~"), "");
}

TEST(Win32DynamicLibrary, FindsSymbolsAndExplainsFailures) {
  void* kernel = OpenLibrary("kernel32.dll");
  ASSERT_NE(kernel, nullptr) << LibraryError();
  EXPECT_NE(LibrarySymbol(kernel, "GetTickCount"), nullptr);
  EXPECT_EQ(LibrarySymbol(kernel, "NoSuchFunction"), nullptr);
  EXPECT_NE(LibraryError().find("NoSuchFunction"), std::string::npos);
  EXPECT_EQ(LibraryError(), "");  // told once
  CloseLibrary(kernel);

  ChineseFolder dir;
  const std::filesystem::path notLibrary = dir.path() / u8"插件.dll";
  {
    // This block closes the file before the loader tries to open it.
    std::string error;
    std::unique_ptr<OutputFile> file = CreateOutputFile(Utf8(notLibrary), error);
    ASSERT_NE(file, nullptr) << error;
    ASSERT_TRUE(file->WriteAt(0, "not a library", error));
  }
  for (const std::filesystem::path& path : {notLibrary, dir.path() / "missing.dll"}) {
    EXPECT_EQ(OpenLibrary(Utf8(path)), nullptr);
    const std::string error = LibraryError();
    EXPECT_NE(error.find(Utf8(path)), std::string::npos) << error;
    // Demands more than the path and two characters of separator, so a message without a reason
    // fails.
    EXPECT_GT(error.size(), Utf8(path).size() + 2) << "no reason: " << error;
    EXPECT_EQ(LibraryError(), "");
  }
}

TEST(Win32Process, NamesThisProgramAndItsThreads) {
  // Room for the longest path Windows allows, 32767 characters, and its ending zero.
  wchar_t own[32768];
  DWORD length = GetModuleFileNameW(nullptr, own, 32768);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(ExecutablePath(), win32::Utf8(std::wstring(own, length)));
  EXPECT_NE(ExecutablePath().find("platform_tests"), std::string::npos);

  EXPECT_EQ(CurrentThreadId(), static_cast<long>(GetCurrentThreadId()));
  long other = 0;
  std::thread([&] { other = CurrentThreadId(); }).join();
  EXPECT_NE(other, 0);
  EXPECT_NE(other, CurrentThreadId());
}

TEST(Win32Wide, ConvertsUtf8BothWays) {
  // The last character lies beyond U+FFFF and takes two UTF-16 units, so a conversion that handles
  // one unit at a time would fail here.
  const std::string text = "夏季 summer 😀";
  const std::wstring wide = win32::Wide(text);
  EXPECT_EQ(wide, L"夏季 summer \U0001F600");
  EXPECT_EQ(win32::Utf8(wide), text);
  EXPECT_EQ(win32::Wide(""), L"");
}

TEST(Win32ConfinedProcess, OutputComesThroughThePipeWithTheExitCode) {
  ChildLimits limits;
  ChildRun run = RunConfined({"print"}, limits);
  EXPECT_EQ(run.output, "hello from the child");
  EXPECT_TRUE(run.exit.exited);
  EXPECT_EQ(run.exit.code, 7);
}

TEST(Win32ConfinedProcess, InheritsNoHandleButItsPipe) {
  // TRUE makes the handle inheritable. Without it no child could receive the handle, and the test
  // would pass without proving anything.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE block =
      CreateFileMappingW(INVALID_HANDLE_VALUE, &inherit, PAGE_READWRITE, 0, 4096, nullptr);
  ASSERT_NE(block, nullptr);
  // Written in decimal, as the child reads it back in base 10.
  const std::string value =
      std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block)));
  void* view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  const std::string probe = InheritanceProbe(std::wstring(value.begin(), value.end()));
  std::memcpy(view, probe.c_str(), probe.size() + 1);

  ChildLimits limits;
  limits.noNetwork = false;
  ChildRun run = RunConfined({"handle", value}, limits);
  // The block stays open until the child has ended; closed earlier, it could not be found there in
  // any case.
  UnmapViewOfFile(view);
  CloseHandle(block);
  EXPECT_EQ(run.output, "not inherited");
  EXPECT_TRUE(run.exit.Success());
}

TEST(Win32ConfinedProcess, AHungryChildGetsNoMoreThanItsMemory) {
  ChildLimits limits;
  limits.noNetwork = false;
  // 200 MB against the 4000 MB the child asks for in steps of 10, so it has to fail by its 21st
  // block at the latest.
  limits.memoryBytes = 200ull << 20;
  ChildRun run = RunConfined({"hungry"}, limits);
  // Its allocation fails (it gives up with 3), or it is killed.
  EXPECT_FALSE(run.exit.Success());
  EXPECT_TRUE((run.exit.exited && run.exit.code == 3) || run.exit.signal != 0)
      << run.exit.exited << " " << run.exit.code << " " << run.exit.signal;
}

TEST(Win32ConfinedProcess, ASpinningChildIsKilledAfterItsCpuTime) {
  // Wine keeps no processor time of other processes, for a job or otherwise.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
    GTEST_SKIP() << "Wine enforces no processor time limit";
  }
  ChildLimits limits;
  limits.noNetwork = false;
  limits.cpuSeconds = 1;
  const ULONGLONG start = GetTickCount64();
  ChildRun run = RunConfined({"spin"}, limits);
  EXPECT_FALSE(run.exit.exited);
  EXPECT_NE(run.exit.signal, 0);
  // The bound lies below the 30 seconds that RunConfined waits for output, so a child that
  // outlived its limit would fail here too.
  EXPECT_LT(GetTickCount64() - start, 20000u);
}

TEST(Win32ConfinedProcess, ReadTimesOutAndKillEndsTheChild) {
  ConfinedProcess child;
  ChildLimits limits;
  limits.noNetwork = false;
  ASSERT_TRUE(child.Start({ExecutableOfTest(), win32::Utf8(kChildFlag), "spin"}, limits));
  char buffer[8];
  const ULONGLONG start = GetTickCount64();
  // The spinning child writes nothing, so the read can only time out, which is told by -2.
  EXPECT_EQ(child.Read(buffer, sizeof buffer, 200), -2);
  // Less than the 200 ms asked for, because the tick count moves in steps of several milliseconds.
  EXPECT_GE(GetTickCount64() - start, 150u);
  ChildExit exit = child.Kill();
  EXPECT_FALSE(exit.exited);
  EXPECT_NE(exit.signal, 0);

  ConfinedProcess missing;
  ChineseFolder dir;
  EXPECT_FALSE(missing.Start({dir.folder() + "nothing.exe"}, limits));
}

}  // namespace
}  // namespace ravonde
