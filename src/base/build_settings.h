#pragma once

#include <string>

namespace ravonde {

// The settings of the build: host names of the maker's service and of every platform host role,
// the service key, the ANSI code page. Each starts at the build's default and can be overridden
// at run time by the INI file that the environment variable RAVONDE_SETTINGS names (section
// [settings], keys as the member names below), so that tests and the demo point the program at
// loopback servers.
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
  // Share links of the platform's app: pages whose script names the address shared.
  std::string shareHost;

  // When not empty, used as the program folder instead of the executable's folder.
  std::string programFolder;
};

// The build's defaults, without any run-time override.
BuildSettings DefaultBuildSettings();
// The defaults with the overrides of the given INI file applied.
BuildSettings LoadBuildSettings(const std::string& overridesFile);

// The defaults with the overrides of the file that RAVONDE_SETTINGS names, if any. A program's
// main loads them once and hands them on through its context.
BuildSettings LoadProcessSettings();

}  // namespace ravonde
