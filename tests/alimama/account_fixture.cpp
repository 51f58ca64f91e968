/*
 * Provides the servers, the signed-in state and the simulated sign-ons that the account tests
 * share. SetUpTestSuite starts the servers and keeps their settings in static members; this has to
 * come first, because each test object copies those settings and binds its capture to the running
 * simulator while it is constructed. SimulatorCapture replaces a login window by a real form post
 * through SignOn, whereas SignIn skips the login and starts from a fixed cookie.
 */
#include "account_fixture.h"

#include <curl/curl.h>

#include <sstream>
#include <stdexcept>

#include "base/build_settings.h"
#include "base/ini_file.h"
#include "service/service_channel.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

// Claims the whole block as written; libcurl treats a smaller count as a write error and ends the
// transfer.
size_t Discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

std::string Escape(CURL* curl, const std::string& text) {
  char* escaped = curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size()));
  std::string result = escaped != nullptr ? escaped : "";
  curl_free(escaped);
  return result;
}

// Posts a login form, follows the sign-on's redirects like a browser and gives the cookies that
// the hosts set for cookieHost ("name=value; " each).
std::string SignOn(const PlatformSim& sim, const std::string& loginUrl,
                   const std::vector<std::pair<std::string, std::string>>& fields,
                   const std::string& cookieHost) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) throw std::runtime_error("curl_easy_init failed");
  std::string form;
  for (const auto& [name, value] : fields) {
    form += (form.empty() ? "" : "&") + name + "=" + Escape(curl, value);
  }
  std::string caFile = sim.CaFile();
  curl_easy_setopt(curl, CURLOPT_URL, loginUrl.c_str());
  // libcurl keeps only the pointer to this text, so form has to live until the transfer is done.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Setting this option turns on libcurl's cookie engine, so cookies set at one redirect are sent
  // to the next host and can be listed afterwards.
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  CURLcode code = curl_easy_perform(curl);
  std::string cookies;
  curl_slist* list = nullptr;
  if (code == CURLE_OK && curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
    // Netscape lines: domain, subdomains, path, secure, expiry, name, value.
    for (curl_slist* line = list; line != nullptr; line = line->next) {
      std::vector<std::string> parts;
      std::stringstream fieldsOfLine(line->data);
      for (std::string part; std::getline(fieldsOfLine, part, '\t');) parts.push_back(part);
      // getline gives no last part after a trailing tab, so a cookie with an empty value has six
      // parts and is left out as well.
      if (parts.size() < 7) continue;
      std::string domain = parts[0];
      // libcurl marks HttpOnly cookies with this ten-character prefix on the domain; without
      // removing it they would never match cookieHost.
      if (domain.starts_with("#HttpOnly_")) domain = domain.substr(10);
      // The match is exact, so cookies that other hosts set along the redirects stay out.
      if (domain == cookieHost) cookies += parts[5] + "=" + parts[6] + "; ";
    }
  }
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  // Thrown only after the list and the handle are released. An HTTP error status does not count as
  // a failure here; it merely yields whatever cookies were set.
  if (code != CURLE_OK)
    throw std::runtime_error(std::string("sign-on: ") + curl_easy_strerror(code));
  return cookies;
}

std::string HostName(const PlatformSim& sim, const std::string& role) {
  std::string host = sim.Host(role);
  return host.substr(0, host.find(':'));
}

}  // namespace

std::string PublisherSignOnCookies(const PlatformSim& sim, int kind, const std::string& user,
                                   const std::string& password) {
  // Both ways end at the publisher host and collect its cookies; they differ in the login form and
  // in how it is told where to go next.
  if (kind == 1) {
    return SignOn(sim, sim.Url("portal", "http", "/member/minilogin.htm"),
                  {{"username", user},
                   {"password", password},
                   {"redirect", sim.Url("publisher", "http", "/myunion.htm")}},
                  HostName(sim, "publisher"));
  }
  return SignOn(sim, sim.Url("market-login", "https", "/member/login.jhtml"),
                {{"username", user}, {"password", password}, {"from", "alimama"}},
                HostName(sim, "publisher"));
}

std::string MarketplaceSignOnCookies(const PlatformSim& sim, const std::string& user,
                                     const std::string& password) {
  return SignOn(sim, sim.Url("market-login", "https", "/member/login.jhtml"),
                {{"username", user},
                 {"password", password},
                 {"from", ""},
                 {"redirectURL", sim.Url("market-home", "https", "/tbhome/page/about/home")}},
                HostName(sim, "market-home"));
}

std::string SimulatorCapture::CapturePublisherCookies(const BuildSettings&, int kind) {
  // Recorded before the checks, so a test also sees attempts that were closed or had an unknown
  // kind.
  publisherKinds.push_back(kind);
  if (closed || (kind != 0 && kind != 1)) return {};
  return PublisherSignOnCookies(sim_, kind, user, password);
}

std::string SimulatorCapture::CaptureTaobaoCookies(const BuildSettings&) {
  ++taobaoCaptures;
  if (closed) return {};
  return MarketplaceSignOnCookies(sim_, user, password);
}

std::unique_ptr<TestServers> AccountTest::servers_;
std::string AccountTest::cliSettings_;
BuildSettings AccountTest::suiteSettings_;

void AccountTest::SetUpTestSuite() {
  servers_ = std::make_unique<TestServers>();
  suiteSettings_ = servers_->Settings();
  cliSettings_ = (Sim().Dir().path() / "cli.ini").string();
  testing::WriteFileBytes(cliSettings_, servers_->SettingsIni().Serialize());
}

void AccountTest::TearDownTestSuite() {
  servers_.reset();
}

void AccountTest::SetUp() {
  Sim().Reset();
  client_.RequestLimits = FastLimits();
}

void AccountTest::TearDown() {}

std::string AccountTest::DemoCookie() {
  // Ends in "; " after the last pair, the same form that SignOn builds.
  return "cookie2=s123456789; _tb_token_=tbtok56789; t=a1b2c3d4e5f6; cna=cnaDemo01; login=true; ";
}

void AccountTest::SignIn() {
  client_.User.Cookie = DemoCookie();
  // A failed assertion only leaves this method, so callers wrap it in ASSERT_NO_FATAL_FAILURE. The
  // reload also fills the MemberId that is copied to the service below.
  ASSERT_TRUE(client_.User.ReloadContext());
  client_.User.SignedIn = true;
  context_.service.MemberId = client_.User.MemberId;
}

const Json& AccountTest::CatalogueProduct(bool promotable) {
  // Read once per test program; the references handed out stay valid because the list is static. A
  // catalogue that cannot be parsed gives an empty list and ends in the exception below.
  static const Json products = [] {
    const std::string text = ReadFileBytes(NativeBuildFile("tools/service/demo/catalogue.json"));
    return ReadJson(text).value_or(Json::object()).value("products", Json());
  }();
  for (const Json& p : products) {
    if (p.value("promotable", false) == promotable) return p;
  }
  throw std::runtime_error("no such product in the demo catalogue");
}

}  // namespace ravonde::testing
