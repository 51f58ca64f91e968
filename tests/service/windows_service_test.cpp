// ravonde-service as a Windows program: it answers the channel of ravonde-cli, keeps its state
// to the user alone, and stops in order when asked.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/file_path.h"
#include "platform/executable_path.h"
#include "support/service_key.h"
#include "support/temp_dir.h"
#include "support/win32_process.h"
#include "support/win32_rights.h"

namespace ravonde::testing {
namespace {

// The service's first line, once it is listening; empty when none came in time.
std::string WaitForListening(const std::filesystem::path& output, Win32Process& service) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && service.Wait({}) < 0) {
    const std::string text = ReadFileBytes(output);
    if (text.find('\n') != std::string::npos) return text.substr(0, text.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

TEST(WindowsService, AnswersTheChannelKeepsItsStateToTheUserAndStopsWhenAsked) {
  TempDir dir;
  const std::filesystem::path bin = FilePath(ExecutablePath()).parent_path();
  const std::filesystem::path state = dir.path() / FilePath("服务状态");
  const std::string key = RandomServiceKey();
  const std::string version = "9.8.7.6";
  WriteFileBytes(dir.path() / "service.ini", "[settings]\r\nserviceKey=" + key +
                                                 "\r\nprogramVersion=" + version +
                                                 "\r\nshortLinkDomain=\r\n");
  const std::filesystem::path output = dir.path() / "service.out";
  Win32Process service(
      {PathText(bin / "ravonde-service.exe"), "--config", PathText(dir.path() / "service.ini"),
       "--state", PathText(state), "--port", "0"},
      output);
  const std::string line = WaitForListening(output, service);
  ASSERT_TRUE(line.starts_with("listening on 127.0.0.1:")) << ReadFileBytes(output);
  const std::string host = line.substr(std::string("listening on ").size());

  // The command-line tool's channel: its cipher, its request, the service's reply.
  WriteFileBytes(dir.path() / "client.ini", "[settings]\r\nserviceHost=" + host +
                                                "\r\nserviceKey=" + key +
                                                "\r\nprogramVersion=" + version + "\r\n");
  SetEnvironmentVariableW(L"RAVONDE_SETTINGS", (dir.path() / "client.ini").c_str());
  const CapturedRun call = RunCaptured({PathText(bin / "ravonde-cli.exe"), "call", "--uid", "7",
                                        "viper", R"({"id":7,"nick":"张三"})"},
                                       std::chrono::seconds(60));
  // And its refusal, in the service's words.
  const CapturedRun refused =
      RunCaptured({PathText(bin / "ravonde-cli.exe"), "call", "viper", R"({"id":0,"nick":"x"})"},
                  std::chrono::seconds(60));
  SetEnvironmentVariableW(L"RAVONDE_SETTINGS", nullptr);
  EXPECT_EQ(call.status, 0) << call.err;
  EXPECT_NE(call.out.find("\"result\": true"), std::string::npos) << call.out;
  EXPECT_NE(call.out.find("\"tbtoken\": \""), std::string::npos) << call.out;
  EXPECT_EQ(refused.status, 0) << refused.err;
  EXPECT_NE(refused.out.find("账户ID无效"), std::string::npos) << refused.out << refused.err;

  // The state, its journal and its folder grant the user alone, whatever the temporary folder
  // grants.
  for (const char* name : {"service.db", "service.db-wal", "service.db-shm", ""}) {
    const std::filesystem::path path = *name ? state / name : state;
    EXPECT_TRUE(std::filesystem::exists(path)) << PathText(path);
    ExpectOnlyTheUser(path);
  }

  // Asked to stop (the console's Ctrl+C takes the same path, which Wine does not deliver), the
  // server stops in order: it leaves its loop and exits with 0, where being ended would give 1.
  const std::wstring name = L"Local\\ravonde-service-stop-" + std::to_wstring(service.id());
  HANDLE stop = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
  ASSERT_NE(stop, nullptr) << GetLastError();
  EXPECT_TRUE(SetEvent(stop));
  CloseHandle(stop);
  EXPECT_EQ(service.Wait(std::chrono::seconds(20)), 0);

  // What the service stored outlives it: the operator's listing reads the account it made.
  const CapturedRun accounts =
      RunCaptured({PathText(bin / "ravonde-service.exe"), "--state", PathText(state), "accounts"},
                  std::chrono::seconds(30));
  EXPECT_EQ(accounts.status, 0) << accounts.err;
  EXPECT_NE(accounts.out.find("\"nick\":\"张三\""), std::string::npos) << accounts.out;
}

}  // namespace
}  // namespace ravonde::testing
