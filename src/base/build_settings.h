#pragma once

#include <string>
#include <vector>

namespace ravonde {

// The settings of the build: host names of the maker's service and of every platform host role,
// the service key, the ANSI code page. Each starts at the build's default and can be overridden
// at run time by INI files (section [settings], keys as the member names below): the system's
// (a packager's hosts and key), the user's own, and the one that the environment variable
// RAVONDE_SETTINGS names (tests and the demo point the program at loopback servers with it).
struct BuildSettings {
  std::string programVersion;  // what the version library reports for this program
  std::string ansiCodePage;

  std::string serviceHost;
  std::string serviceKey;  // a secret: never logged or shown
  std::string contentHost;
  std::string saleHost;
  std::string shortLinkDomain;
  // Two public short-link services offered beside the maker's own domain.
  std::string publicShortLinkDomain1;
  std::string publicShortLinkDomain2;
  std::string caBundle;  // empty: the system's trusted roots

  // Host roles of the affiliate platform.
  std::string publisherHost;
  std::string portalHost;
  std::string mediaHost;
  std::string marketLoginHost;
  std::string marketHomeHost;
  std::string couponLandingHost;
  std::string mobileShopHost;
  std::string clickHost;
  std::string couponApplyHost;
  std::string itemHost;
  std::string mallItemHost;
  std::string templateItemHost;
  // Share links of the platform's app: pages whose script names the address shared. The key
  // "shareHosts" names them separated by commas; an older "shareHost" adds one more.
  std::vector<std::string> shareHosts;

  // When not empty, used as the program folder instead of the executable's folder.
  std::string programFolder;
};

// The build's defaults, without any run-time override.
BuildSettings DefaultBuildSettings();
// The defaults with the overrides of the given INI file applied.
BuildSettings LoadBuildSettings(const std::string& overridesFile);
// The defaults with the overrides of each file in turn: a key that a later file names replaces
// the earlier value, every other key stays. Missing files change nothing.
BuildSettings LoadBuildSettings(const std::vector<std::string>& overridesFiles);

// The files that LoadProcessSettings reads, lowest first: the build's system-wide file, the
// user's ($XDG_CONFIG_HOME/ravonde/settings.ini, XDG_CONFIG_HOME defaulting to ~/.config) and
// the one RAVONDE_SETTINGS names. On Windows the user's is settings.ini beside the executable,
// and there is no system-wide file. Files that are not there are listed as well.
std::vector<std::string> ProcessSettingsFiles();

// The defaults with the overrides of ProcessSettingsFiles. A program's main loads them once and
// hands them on through its context.
BuildSettings LoadProcessSettings();

}  // namespace ravonde
