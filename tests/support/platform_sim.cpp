/*
 * Runs the simulator as a child process and talks to it in two ways, through a settings file and
 * through HTTP control requests. The constructor starts the child, waits for the settings file,
 * takes the control address and network prefix from it and saves it again with the CA path of this
 * process. Host reads that file on its calls, and Url builds on Host. Reset, Scenario, Script and
 * Log go through Control, which turns a failed transfer or a status other than 200 into an
 * exception; Requests filters what Log returns.
 */
#include "support/platform_sim.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "base/file_path.h"
#include "base/ini_file.h"

namespace ravonde::testing {
namespace {

// libcurl may deliver a body in several pieces, so each is appended to the string set as
// CURLOPT_WRITEDATA. Returning a count other than the bytes received would make libcurl fail the
// transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The sizes are compared first because this form of std::equal would read past the end of a
// shorter b. The casts keep tolower defined for characters above 127 where char is signed.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

PlatformSim::PlatformSim(const std::vector<std::string>& extraArguments) {
  // Settled before the arguments are built, since the child is told both ports.
  if (!PrivilegedPorts()) {
    httpPort_ = 18080;
    httpsPort_ = 18443;
  }
  std::vector<std::string> args = {"--dir",        NativePath(dir_.path()),
                                   "--http-port",  std::to_string(httpPort_),
                                   "--https-port", std::to_string(httpsPort_)};
  args.insert(args.end(), extraArguments.begin(), extraArguments.end());
  child_ = std::make_unique<ServerChild>(NativeProgram("tools/platform-sim/platform-sim"), args,
                                         std::vector<std::string>{}, dir_.path() / "output.txt");

  settingsFile_ = PathText(dir_.path() / "settings.ini");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The appearance of the settings file ends the wait. Checking the child on each turn reports an
  // early exit at once instead of after 20 seconds. When either throw leaves the constructor,
  // child_ is already set, so its destructor stops the process.
  while (!std::filesystem::exists(FilePath(settingsFile_))) {
    if (!child_->Running()) throw std::runtime_error("platform-sim ended before it listened");
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("platform-sim did not come up");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  IniFile settings = IniFile::Load(settingsFile_);
  control_ = settings.ReadString("simulator", "control", "");
  network_ = settings.ReadString("simulator", "network", "");
  // The simulator names its CA file as it sees it; the program under test may see another path.
  settings.Write("settings", "caBundle", CaFile());
  WriteFileBytes(FilePath(settingsFile_), settings.Serialize());
}

// Members are destroyed in reverse order of declaration, so child_ stops the simulator before
// dir_, the folder it works in, is destroyed.
PlatformSim::~PlatformSim() = default;

std::string PlatformSim::CaFile() const {
  return PathText(dir_.path() / "ca.pem");
}

std::string PlatformSim::Host(const std::string& role) const {
  static const std::pair<const char*, const char*> kKeys[] = {
      {"publisher", "publisherHost"},
      {"portal", "portalHost"},
      {"media", "mediaHost"},
      {"market-login", "marketLoginHost"},
      {"market-home", "marketHomeHost"},
      {"coupon-landing", "couponLandingHost"},
      {"mobile-shop", "mobileShopHost"},
      {"click", "clickHost"},
      {"coupon-apply", "couponApplyHost"},
      {"item", "itemHost"},
      {"mall-item", "mallItemHost"},
  };
  for (const auto& [name, key] : kKeys) {
    if (role == name) return IniFile::Load(settingsFile_).ReadString("settings", key, "");
  }
  // The share hosts are one list, in the order of these roles.
  static const char* const kShareRoles[] = {"share", "share-c", "share-e"};
  for (size_t i = 0; i < std::size(kShareRoles); ++i) {
    if (role != kShareRoles[i]) continue;
    const std::string list = IniFile::Load(settingsFile_).ReadString("settings", "shareHosts", "");
    size_t begin = 0;
    // Moves begin past i commas. In "a,b,c" the role "share-e" has i = 2, so begin goes from 0 to
    // 2 to 4 and the result is "c". A list with too few entries turns begin into npos, and the
    // role ends in the throw below.
    for (size_t k = 0; k < i && begin != std::string::npos; ++k) {
      begin = list.find(',', begin);
      if (begin != std::string::npos) ++begin;
    }
    if (begin == std::string::npos) break;
    // For the last entry find returns npos; the length is then far larger than the rest of the
    // list, and substr stops at its end.
    return list.substr(begin, list.find(',', begin) - begin);
  }
  throw std::runtime_error("unknown host role " + role);
}

std::string PlatformSim::Url(const std::string& role, const std::string& scheme,
                             const std::string& pathAndQuery) const {
  std::string host = Host(role);
  // A setting carries the port of one scheme only; the address of the other needs its own.
  std::string address = host.substr(0, host.find(':'));
  bool defaultPorts = httpPort_ == 80 && httpsPort_ == 443;
  if (!defaultPorts) {
    address += ":" + std::to_string(scheme == "https" ? httpsPort_ : httpPort_);
  }
  return scheme + "://" + address + pathAndQuery;
}

std::string PlatformSim::UnusedAddress() const {
  return network_ + ".250" + (httpPort_ == 80 ? "" : ":" + std::to_string(httpPort_));
}

// Sends one request and returns the reply's body. A method other than "POST" goes out as GET,
// libcurl's default, and its body is ignored.
std::string PlatformSim::Control(const std::string& method, const std::string& route,
                                 const std::string& body) const {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) throw std::runtime_error("curl_easy_init failed");
  std::string url = "http://" + control_ + route;
  std::string reply;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (method == "POST") {
    // libcurl does not copy these bytes, so body must stay alive until the transfer is over. The
    // explicit size lets it contain null bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // libcurl keeps only a pointer to the list, so it is freed after the transfer. Both releases
  // come before the throw below, which would otherwise leak them.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK || status != 200) {
    throw std::runtime_error("platform-sim " + route +
                             " failed: " + (code != CURLE_OK ? curl_easy_strerror(code) : reply));
  }
  return reply;
}

void PlatformSim::Reset() {
  Control("POST", "/control/reset", "{}");
}

void PlatformSim::Scenario(const std::string& name, const nlohmann::json& params) {
  // A brace list made only of pairs that start with a string becomes a JSON object, here {"name":
  // ..., "params": ...}.
  Control("POST", "/control/scenario", nlohmann::json{{"name", name}, {"params", params}}.dump());
}

void PlatformSim::Script(const std::string& role, const std::string& path,
                         const nlohmann::json& replies) {
  Control("POST", "/control/script",
          nlohmann::json{{"role", role}, {"path", path}, {"replies", replies}}.dump());
}

nlohmann::json PlatformSim::Log() const {
  return nlohmann::json::parse(Control("GET", "/control/log", ""));
}

// Fetches the whole log on each call and keeps its order; role and path must match exactly. The
// entries are const, so operator[] needs both keys to be present.
std::vector<nlohmann::json> PlatformSim::Requests(const std::string& role,
                                                  const std::string& path) const {
  std::vector<nlohmann::json> found;
  for (const auto& entry : Log()) {
    if (entry["role"] == role && entry["path"] == path) found.push_back(entry);
  }
  return found;
}

// Each header is a [name, value] array, and the first match wins when a name is repeated. Only
// found tells an absent header from an empty value.
std::string LoggedHeader(const nlohmann::json& entry, const std::string& name, bool* found) {
  for (const auto& header : entry["headers"]) {
    if (EqualsNoCase(header[0].get<std::string>(), name)) {
      if (found != nullptr) *found = true;
      return header[1].get<std::string>();
    }
  }
  if (found != nullptr) *found = false;
  return {};
}

}  // namespace ravonde::testing
