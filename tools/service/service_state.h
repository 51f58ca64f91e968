#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace ravonde::service {

// A notice page that the sign-in shows before it goes on.
struct Notice {
  int width = 450;
  int height = 260;
  std::optional<bool> breakOnDecline;  // no value: the reply carries no "break"
  std::string text;                    // UTF-8; empty: the default notice
};

struct Account {
  int32_t id = 0;
  std::string nick;  // UTF-8
  std::string code;  // referral code
  int64_t lastTime = 0;
  std::string lastIp;
  std::string token;                   // session token of the content pages
  std::optional<std::string> refusal;  // set: the account is refused with this message
  std::vector<std::string> disabledFunctions;
  std::optional<Notice> notice;
};

enum class TokenState { kUnknown, kExpired, kValid };

// The service's state in one SQLite file in the state folder. One connection, one statement at
// a time; operator commands may open the same file from another process meanwhile.
class ServiceState {
 public:
  // No value, and the reason in error, when the folder or the database cannot be opened.
  static std::unique_ptr<ServiceState> Open(const std::filesystem::path& folder,
                                            std::string& error);
  // A state that lives in memory only and ends with the object; no value when SQLite fails.
  static std::unique_ptr<ServiceState> OpenInMemory();
  ~ServiceState();
  ServiceState(const ServiceState&) = delete;
  ServiceState& operator=(const ServiceState&) = delete;

  std::optional<Account> FindAccount(int32_t id);
  std::optional<Account> FindAccountByToken(const std::string& token);
  // Creates or replaces the account record.
  void SaveAccount(const Account& account);
  std::vector<Account> Accounts();

  std::string IssueTbToken(int32_t member, int64_t expires);
  TokenState CheckTbToken(const std::string& token, int64_t now);
  // False when the token is unknown.
  bool ExpireTbToken(const std::string& token);

  // The code of the short link for url under domain: the same one for the same pair.
  std::string ShortLinkCode(const std::string& domain, const std::string& url,
                            const std::string& title, const std::string& taoToken,
                            const std::string& image, int64_t now);
  std::optional<std::string> ShortLinkTarget(const std::string& code);

  void AddIncome(int32_t member, const std::string& address, int64_t time, const Json& figures);
  std::vector<Json> Incomes();

  struct StoredCrashReport {
    int64_t time = 0;
    int32_t uid = 0;  // the UID header
    std::string address;
    std::string path;
    int64_t user = 0;
    std::string object;
    std::string exception;
  };
  void AddCrashReport(const StoredCrashReport& report);
  std::vector<StoredCrashReport> CrashReports();

 private:
  explicit ServiceState(sqlite3* db) : db_(db) {}
  class Statement;
  void Execute(const char* sql);

  std::mutex mutex_;
  sqlite3* db_;
};

// A random token of the given number of bytes, written in hexadecimal.
std::string RandomToken(size_t bytes);

}  // namespace ravonde::service
