/*
 * Runs the HTTP service on the loopback address: it checks the settings, opens the stored state
 * and the catalogue, binds the port, registers the routes and then blocks while serving. Commands
 * arrive as POST bodies that are decoded with the service key, passed to the command handlers and
 * answered with an encoded reply, while the GET routes return pages, pictures and redirects. The
 * route handlers refer to local objects of the serving function from many worker threads, so these
 * must outlive the listening call.
 */
#include "server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include "base/build_settings.h"
#include "catalogue.h"
#include "command_handlers.h"
#include "guarded_server.h"
#include "pages.h"
#include "service_state.h"
#include "stop_watcher.h"
#include "wire.h"

namespace ravonde::service {
namespace {

// A stalled, idle or trickling client holds a worker only a few seconds, one address holds at
// most a quarter of the workers, and there are enough of them that a crowd of slow clients does
// not keep a normal client waiting for one.
constexpr ConnectionLimits kLimits{};
constexpr std::chrono::milliseconds kUploadDeadline = kLimits.bodyDeadline;
constexpr size_t kWorkerThreads = 256;

// Returns 0 for an empty, overlong or not fully numeric text, so 0 stands for no usable id. Eleven
// characters are enough for the longest 32-bit value, -2147483648; 12a gives 0 because strtol
// stops before the end.
int32_t ParseUid(const std::string& header) {
  if (header.empty() || header.size() > 11) return 0;
  char* end = nullptr;
  long value = std::strtol(header.c_str(), &end, 10);
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<int32_t>(value);
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void SetPage(httplib::Response& res, const std::string& html) {
  res.set_content(html, "text/html; charset=utf-8");
}

}  // namespace

int Serve(const ServeOptions& options) {
  const BuildSettings& settings = options.settings;
  const std::string key = settings.serviceKey;
  if (key.empty()) {
    std::fprintf(stderr,
                 "ravonde-service: no service key; set serviceKey in the settings file that "
                 "--config or RAVONDE_SETTINGS names\n");
    return 2;
  }
  // The routes match the version against one path segment, so an empty version or one with a slash
  // could not be reached by any address.
  if (settings.programVersion.empty() || settings.programVersion.find('/') != std::string::npos) {
    std::fprintf(stderr, "ravonde-service: the program version must be one path segment\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<ServiceState> state = ServiceState::Open(options.stateFolder, error);
  if (!state) {
    std::fprintf(stderr, "ravonde-service: %s\n", error.c_str());
    return 1;
  }
  std::optional<Catalogue> catalogue = Catalogue::Load(options.catalogueFolder, error);
  if (!catalogue) {
    std::fprintf(stderr, "ravonde-service: %s\n", error.c_str());
    return 1;
  }

  GuardedServer server(kLimits);
  StopWatcher watcher(server);
  int port = options.port;
  // The port is bound before the configuration is filled because publicHost contains the real
  // number, which port 0 leaves to the system. Failure of either kind ends as a value of 0 or less
  // and is reported below.
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    port = -1;
  }
  if (port <= 0) {
    std::fprintf(stderr, "ravonde-service: cannot listen on 127.0.0.1:%d\n", options.port);
    return 1;
  }
  server.WidenListenQueue();

  ServiceConfig config;
  config.version = settings.programVersion;
  config.publicHost = "127.0.0.1:" + std::to_string(port);
  config.tbTokenSeconds = options.tbTokenSeconds;
  config.clickHost = settings.clickHost;
  config.itemHost = settings.itemHost;
  config.mallItemHost = settings.mallItemHost;
  // The service's own host comes first, then the domain from the settings, then the extra ones;
  // empty and repeated names are dropped. With an empty shortLinkDomain and the extras a, b, a,
  // the list is own host, a, b.
  config.shortLinkDomains.push_back(config.publicHost);
  std::vector<std::string> domains = options.extraShortLinkDomains;
  domains.insert(domains.begin(), settings.shortLinkDomain);
  for (const std::string& domain : domains) {
    if (!domain.empty() && std::find(config.shortLinkDomains.begin(), config.shortLinkDomains.end(),
                                     domain) == config.shortLinkDomains.end()) {
      config.shortLinkDomains.push_back(domain);
    }
  }
  CommandHandlers handlers(*state, *catalogue, config);
  const std::string& version = config.version;

  server.set_payload_max_length(kMaxCommandBody);
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // The body is read here rather than by the server, which would refuse form-encoded bodies (the
  // channel's content type) above a few kilobytes before any handler saw them.
  server.Post(R"(/([^/]+)/([^/]+))", [&](const httplib::Request& req, httplib::Response& res,
                                         const httplib::ContentReader& read) {
    if (req.matches[1] != version) {
      res.status = 404;
      return;
    }
    std::string body;
    const auto deadline = std::chrono::steady_clock::now() + kUploadDeadline;
    bool late = false;
    // Returning false stops the reading. The piece is appended before the check, so body can end
    // up longer than the limit, and that is what marks it as oversized below.
    bool complete = read([&](const char* data, size_t length) {
      body.append(data, length);
      late = std::chrono::steady_clock::now() > deadline;
      return body.size() <= kMaxCommandBody && !late;
    });
    // The server stops reading a body that announces more than the limit before it passes it.
    const bool oversized = body.size() > kMaxCommandBody ||
                           std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr,
                                         10) > kMaxCommandBody;
    // Otherwise an incomplete body stopped coming (the read time-out) or came too slowly.
    if (!oversized && (late || !complete)) {
      // The rest of the body may still be on its way, so the connection is closed rather than
      // reused for another request.
      res.status = 408;
      res.set_header("Connection", "close");
      return;
    }
    Json reply;
    if (oversized) {
      // The server has read and dropped the rest of an oversized body, so the reply arrives.
      reply = RefusalReply("请求过大");
    } else if (DecodedRequest decoded = DecodeCommandBody(body, key); !decoded.request) {
      reply = RefusalReply(decoded.refusal);
    } else {
      CommandContext context{ParseUid(req.get_header_value("UID")), req.remote_addr,
                             static_cast<int64_t>(std::time(nullptr))};
      reply = handlers.Handle(req.matches[2], *decoded.request, context);
    }
    // A refusal also goes out as an encoded reply with status 200, so the client has to decode the
    // reply to tell it from success.
    res.status = 200;
    res.set_content(EncodeReply(reply, key), "text/plain");
  });

  server.Get(R"(/([^/]+)/welcome)", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.matches[1] != version) {
      res.status = 404;
      return;
    }
    SetPage(res, WelcomePage());
  });

  server.Get(R"(/([^/]+)/notice)", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.matches[1] != version) {
      res.status = 404;
      return;
    }
    // The text stays empty for an unknown account or one without a notice, and NoticePage then
    // shows its default.
    std::string text;
    int32_t id = ParseUid(req.get_param_value("id"));
    if (std::optional<Account> account = state->FindAccount(id); account && account->notice) {
      text = account->notice->text;
    }
    SetPage(res, NoticePage(text));
  });

  server.Get("/ht/class.php", [&](const httplib::Request& req, httplib::Response& res) {
    std::string id = req.get_param_value("id");
    // An id that is not three characters long becomes 0, which ContentPage does not know, so it
    // ends as 404: 0181 is refused although atoi would read it as 181. An empty or unknown token
    // only leaves out the greeting.
    std::optional<std::string> page =
        ContentPage(id.size() == 3 ? std::atoi(id.c_str()) : 0,
                    state->FindAccountByToken(req.get_param_value("token")));
    if (!page) {
      res.status = 404;
      return;
    }
    SetPage(res, *page);
  });

  server.Get("/user/saleprofile", [&](const httplib::Request& req, httplib::Response& res) {
    SetPage(res, SaleProfilePage(state->FindAccountByToken(req.get_param_value("token"))));
  });
  server.Get("/user/saleinfo", [&](const httplib::Request& req, httplib::Response& res) {
    SetPage(res, SaleInfoPage(state->FindAccountByToken(req.get_param_value("token"))));
  });

  // Also under the thumbnail names the platform's picture hosts answer ("_80x80.jpg" after the
  // address), with the same picture.
  server.Get(R"(/images/(\d{1,18})\.png(_\d{1,4}x\d{1,4}\.jpg)?)",
             [&](const httplib::Request& req, httplib::Response& res) {
               // At most 18 digits get through the pattern, so stoll cannot overflow. The optional
               // thumbnail suffix is matched but not used.
               const CatalogueProduct* product = catalogue->Find(std::stoll(req.matches[1]));
               std::optional<std::string> bytes;
               if (product != nullptr) bytes = ReadFile(catalogue->PicturePath(*product));
               if (!bytes) {
                 res.status = 404;
                 return;
               }
               res.set_content(*bytes, "image/png");
             });

  server.Get(R"(/s/([A-Za-z0-9]{1,16}))", [&](const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string> target = state->ShortLinkTarget(req.matches[1]);
    if (!target) {
      res.status = 404;
      return;
    }
    res.set_redirect(*target, 302);
  });

  // The socket is already bound here, so the port printed is the real one even when 0 was asked
  // for. The flush matters when output goes to a pipe, where a program waiting for this line might
  // otherwise not see it.
  std::printf("listening on 127.0.0.1:%d\nwelcome page http://%s/%s/welcome\n", port,
              config.publicHost.c_str(), version.c_str());
  std::fflush(stdout);
  bool ok = server.listen_after_bind();
  return ok ? 0 : 1;
}

}  // namespace ravonde::service
