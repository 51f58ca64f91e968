#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "catalogue.h"
#include "service_state.h"

namespace ravonde::service {

struct ServiceConfig {
  std::string version;     // path segment of every command
  std::string publicHost;  // host:port under which the service reaches itself
  std::vector<std::string> shortLinkDomains;
  int64_t tbTokenSeconds = 24 * 3600;  // lifetime of a conversion token
  // Hosts of the platform's pages that replies point to.
  std::string clickHost;
  std::string itemHost;
  std::string mallItemHost;
};

// What the service knows of one exchange besides its request.
struct CommandContext {
  int32_t uid = 0;  // the UID header
  std::string address;
  int64_t now = 0;  // seconds since 1970-01-01 00:00 UTC
};

// The nine commands. Every request that lacks a member or holds one of the wrong type gets a
// refusal reply naming the member; nothing a client sends ends the service.
class CommandHandlers {
 public:
  CommandHandlers(ServiceState& state, const Catalogue& catalogue, ServiceConfig config);

  Json Handle(const std::string& command, const Json& request, const CommandContext& context);

  // The short-link domain that "随机选择" stands for, for one link.
  static constexpr const char* kRandomDomain = "随机选择";

 private:
  Json Viper(const Json& request, const CommandContext& context);
  Json Auth(const Json& request, const CommandContext& context);
  Json Conv(const Json& request, const CommandContext& context);
  Json Item(const Json& request);
  Json Auction(const Json& request);
  Json TaoToken(const Json& request);
  Json ShortLink(const Json& request, const CommandContext& context);
  Json Income(const Json& request, const CommandContext& context);
  Json ReportError(const Json& request, const CommandContext& context);

  std::string PictureUrl(const CatalogueProduct& product) const;
  std::string ItemUrl(const CatalogueProduct& product) const;

  ServiceState& state_;
  const Catalogue& catalogue_;
  ServiceConfig config_;
};

// The referral code of a member: the same code for the same member on every run.
std::string ReferralCode(int32_t member);

}  // namespace ravonde::service
