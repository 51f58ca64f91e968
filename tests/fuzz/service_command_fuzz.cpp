// Arbitrary bytes as a command to the replacement service: the first byte picks the command and
// whether the rest is the body as sent (Base64 of the enciphered request) or the request's own
// text, which the client side enciphers first. Nothing a client sends may end the service; every
// reply is an object with its "result" and reads back through the channel's cipher.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "catalogue.h"
#include "command_handlers.h"
#include "service/cipher.h"
#include "service_state.h"
#include "wire.h"

namespace {

constexpr std::string_view kKey = "fuzz-service-key";
constexpr const char* kCommands[] = {"viper",    "auth",      "conv",   "item",        "auction",
                                     "taoToken", "shortLink", "income", "reportError", "nothing"};
constexpr size_t kCommandCount = sizeof kCommands / sizeof kCommands[0];

ravonde::service::Catalogue LoadCatalogue() {
  std::string error;
  if (auto catalogue = ravonde::service::Catalogue::Load(RAVONDE_FUZZ_CATALOGUE_DIR, error)) {
    return *catalogue;
  }
  return {};
}

const ravonde::service::Catalogue& DemoCatalogue() {
  static const ravonde::service::Catalogue catalogue = LoadCatalogue();
  return catalogue;
}

// The state grows with every account and token; a fresh one now and then keeps the memory flat.
ravonde::service::ServiceState& State() {
  static std::unique_ptr<ravonde::service::ServiceState> state;
  static int uses = 0;
  if (!state || ++uses % 4096 == 0) state = ravonde::service::ServiceState::OpenInMemory();
  if (!state) std::abort();
  return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* command = kCommands[data[0] % kCommandCount];
  const bool asSent = (data[0] / kCommandCount) % 2 == 1;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::string body = asSent ? std::string(rest) : ravonde::EncryptText(rest, kKey);
  ravonde::service::DecodedRequest decoded = ravonde::service::DecodeCommandBody(body, kKey);
  if (decoded.request.has_value() == !decoded.refusal.empty()) std::abort();
  if (!asSent && rest.size() <= ravonde::service::kMaxCommandBody / 2) {
    // What the client enciphers is read as it was written.
    auto written = ravonde::ReadJson(rest);
    if (written && written->is_object() && decoded.request != written) std::abort();
  }
  if (!decoded.request) return 0;

  ravonde::service::ServiceConfig config;
  config.version = "1.0.0.0";
  config.publicHost = "127.0.0.1:8790";
  config.shortLinkDomains = {"t.cn", "url.cn"};
  ravonde::service::CommandHandlers handlers(State(), DemoCatalogue(), config);
  ravonde::service::CommandContext context;
  context.uid = static_cast<int32_t>(size);
  context.address = "127.0.0.1";
  context.now = 1714521600;
  ravonde::Json reply = handlers.Handle(command, *decoded.request, context);

  auto result = reply.find("result");
  if (!reply.is_object() || result == reply.end() || !result->is_boolean()) std::abort();
  auto back = ravonde::DecryptText(ravonde::service::EncodeReply(reply, kKey), kKey);
  if (!back || !ravonde::ReadJson(*back)) std::abort();
  return 0;
}
