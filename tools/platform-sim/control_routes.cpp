// The control address: what a test changes and reads of the simulator while it runs.
#include <signal.h>
#include <unistd.h>

#include "servers.h"

namespace ravonde::sim {
namespace {

using Json = nlohmann::ordered_json;

void SendJson(httplib::Response& res, const Json& value, int status = 200) {
  res.status = status;
  res.set_content(value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n",
                  "application/json; charset=utf-8");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, {{"error", message}}, status);
}

}  // namespace

void AddControlRoutes(httplib::Server& server, Simulator& sim) {
  // GET /control/hosts: the address of every host role.
  server.Get("/control/hosts", [&sim](const httplib::Request&, httplib::Response& res) {
    Json hosts = Json::object();
    for (const HostRoleInfo& info : kHostRoles) {
      hosts[std::string(info.name)] = sim.network().Address(info.role);
    }
    SendJson(res, {{"network", sim.network().prefix},
                   {"httpPort", sim.network().httpPort},
                   {"httpsPort", sim.network().httpsPort},
                   {"hosts", hosts}});
  });

  // POST /control/reset: scenarios off, scripts and log cleared, every area's state anew.
  server.Post("/control/reset", [&sim](const httplib::Request&, httplib::Response& res) {
    sim.Reset();
    SendJson(res, {{"reset", true}});
  });

  // GET /control/scenarios: the known scenarios.
  server.Get("/control/scenarios", [&sim](const httplib::Request&, httplib::Response& res) {
    SendJson(res, sim.scenarios().Describe());
  });

  // POST /control/scenario {"name": ..., "params": {...}}: switches a scenario on.
  server.Post("/control/scenario", [&sim](const httplib::Request& req, httplib::Response& res) {
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("name") || !body["name"].is_string()) {
      return SendError(res, 400, "expected {\"name\": ..., \"params\": {...}}");
    }
    nlohmann::json params = nlohmann::json::parse(body.value("params", Json()).dump());
    if (!sim.scenarios().Activate(body["name"].get<std::string>(), params)) {
      return SendError(res, 404, "unknown scenario");
    }
    SendJson(res, {{"active", body["name"]}});
  });

  // POST /control/script {"role", "path", "replies": [...]}: replies put before the routes.
  server.Post("/control/script", [&sim](const httplib::Request& req, httplib::Response& res) {
    nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    if (auto error = sim.scripts().SetFromJson(body)) return SendError(res, 400, *error);
    SendJson(res, {{"scripted", body["path"]}});
  });

  // GET /control/log: every request received since the start or the last reset.
  server.Get("/control/log", [&sim](const httplib::Request&, httplib::Response& res) {
    SendJson(res, sim.log().ToJson());
  });

  // POST /control/shutdown: ends the simulator as a signal would.
  server.Post("/control/shutdown", [](const httplib::Request&, httplib::Response& res) {
    SendJson(res, {{"stopping", true}});
    kill(getpid(), SIGTERM);
  });
}

}  // namespace ravonde::sim
