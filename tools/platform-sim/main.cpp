// platform-sim: the platform's web hosts on loopback for tests and the demo. Every host role
// gets an address of its own in a /24 of 127.0.0.0/8 chosen at random (so that simulators of
// tests running side by side never meet) and serves HTTP and HTTPS there; the HTTPS certificate
// is signed by a test CA. A settings file for the program maps every host role to its address
// and names the CA as the bundle to trust.
#include <openssl/pem.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "areas.h"
#include "servers.h"
#include "test_ca.h"

namespace ravonde::sim {
namespace {

namespace fs = std::filesystem;
using testing::PemPair;

// Starts the simulator process, keeps it running until a stop signal and shuts it down. Options
// decide where the CA, the network and the scenarios come from; with these, Run binds the servers,
// gives the simulator the network that worked, and only then starts serving. The settings file
// comes after that, because its addresses are known only once binding succeeded. Errors on the way
// end the process through Fail, so the helpers return only usable results. Signals must be blocked
// before the servers start, and areas added before scenarios are activated.
constexpr const char* kUsage =
    "Usage: platform-sim --dir DIR [--ca-cert FILE --ca-key FILE] [--net 127.A.B]\n"
    "                    [--http-port N] [--https-port N] [--scenario NAME[:JSON]]...\n"
    "\n"
    "Serves every host role of the platform on its own address of a /24 in 127.0.0.0/8, plain\n"
    "HTTP and HTTPS, until it gets SIGTERM or SIGINT (or POST /control/shutdown).\n"
    "\n"
    "  --dir DIR        where it writes settings.ini (the program's [settings] for every host\n"
    "                   role and caBundle; [simulator] names the control address) and, when no\n"
    "                   CA is given, ca.pem, the CA it made\n"
    "  --ca-cert/--ca-key  the PEM certificate and key of the CA that signs the HTTPS\n"
    "                   certificate\n"
    "  --net 127.A.B    the network to use (default: one chosen at random)\n"
    "  --http-port, --https-port  other ports than 80 and 443, to run without privileges;\n"
    "                   each host setting then carries the port of the scheme by which the\n"
    "                   program builds that role's addresses\n"
    "  --scenario NAME[:JSON]  a scenario switched on from the start, with its parameters\n"
    "\n"
    "Control routes (plain HTTP on the control address): GET /control/hosts, POST\n"
    "/control/reset, GET /control/scenarios, POST /control/scenario {\"name\",\"params\"},\n"
    "POST /control/script {\"role\",\"path\",\"replies\"}, GET /control/log, POST\n"
    "/control/shutdown.\n";

// An empty path or string means the option was not given: without caCert and caKey a CA is made,
// without net each bind attempt draws a network.
struct Options {
  fs::path dir;
  fs::path caCert;
  fs::path caKey;
  std::string net;
  int httpPort = 80;
  int httpsPort = 443;
  std::vector<std::string> scenarios;
};

// Status 2 marks a bad command line, 1 a failure while starting. std::exit does not unwind the
// stack, so destructors of the callers' locals do not run.
[[noreturn]] void Fail(const std::string& message, int status = 1) {
  std::cerr << "platform-sim: " << message << "\n";
  std::exit(status);
}

// atoi yields 0 for text without a leading number, so the range check refuses "abc" as well as 0
// itself.
int Port(const std::string& text) {
  int port = std::atoi(text.c_str());
  if (port <= 0 || port > 65535) Fail("bad port " + text, 2);
  return port;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    // Every option but help takes a value, so this test can stand before the name is looked at.
    if (i + 1 >= argc) Fail(arg + " needs a value (see --help)", 2);
    std::string value = argv[++i];
    if (arg == "--dir") {
      o.dir = value;
    } else if (arg == "--ca-cert") {
      o.caCert = value;
    } else if (arg == "--ca-key") {
      o.caKey = value;
    } else if (arg == "--net") {
      o.net = value;
    } else if (arg == "--http-port") {
      o.httpPort = Port(value);
    } else if (arg == "--https-port") {
      o.httpsPort = Port(value);
    } else if (arg == "--scenario") {
      o.scenarios.push_back(value);
    } else {
      Fail("unknown option " + arg + " (see --help)", 2);
    }
  }
  if (o.dir.empty()) Fail("--dir is required (see --help)", 2);
  // Comparing the two empty() results refuses exactly the case where one of the pair is given; Run
  // can then test caCert alone.
  if (o.caCert.empty() != o.caKey.empty()) Fail("--ca-cert and --ca-key go together", 2);
  unsigned a = 0, b = 0;
  char rest = 0;
  if (!o.net.empty() &&
      (std::sscanf(o.net.c_str(), "127.%u.%u%c", &a, &b, &rest) != 2 || a > 255 || b > 255)) {
    Fail("--net must be 127.A.B", 2);
  }
  return o;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes through a temporary name, so that a reader never sees half a file.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    // The inner scope closes the stream, and so flushes it, before the rename gives the file its
    // final name.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) Fail("cannot write " + temporary.string());
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) Fail("cannot write " + path.string() + ": " + error.message());
}

std::string RandomNet() {
  // Seeding from the system's random source lets simulators started at the same moment draw
  // different networks.
  std::random_device seed;
  std::mt19937 random(seed());
  // 127.0.x.x stays free for the services that sit on 127.0.0.1.
  return "127." + std::to_string(std::uniform_int_distribution<int>(1, 254)(random)) + "." +
         std::to_string(std::uniform_int_distribution<int>(0, 255)(random));
}

void ActivateScenarios(Simulator& sim, const std::vector<std::string>& list) {
  for (const std::string& item : list) {
    // Only the first colon separates, so the JSON may hold colons: NAME:{"a":1} gives the name
    // NAME and the parameters {"a":1}.
    size_t colon = item.find(':');
    nlohmann::json params = nullptr;
    if (colon != std::string::npos) {
      // With exceptions turned off, bad JSON comes back as a discarded value; nothing after the
      // colon counts as bad too.
      params = nlohmann::json::parse(item.substr(colon + 1), nullptr, false);
      if (params.is_discarded()) Fail("the parameters of " + item + " are no JSON", 2);
    }
    if (!sim.scenarios().Activate(item.substr(0, colon), params)) {
      Fail("unknown scenario " + item.substr(0, colon) +
               "; known: " + sim.scenarios().Describe().dump(),
           2);
    }
  }
}

// Reads the network from the simulator, so SetNetwork must have been called before.
std::string SettingsText(const Simulator& sim, const fs::path& caBundle) {
  std::string text = "[settings]\n";
  std::string shareHosts;
  for (const HostRoleInfo& info : kHostRoles) {
    const std::string host = sim.Host(info.role, info.scheme);
    // Several roles may carry this key; their hosts are gathered into one comma-separated line
    // instead of repeating the key.
    if (info.settingsKey == "shareHosts") {
      shareHosts += (shareHosts.empty() ? "" : ",") + host;
    } else {
      text += std::string(info.settingsKey) + "=" + host + "\n";
    }
  }
  text += "shareHosts=" + shareHosts + "\n";
  // The product pages that templates link to are the item host's.
  text += "templateItemHost=" + sim.Host(HostRole::kItem, Info(HostRole::kItem).scheme) + "\n";
  text += "caBundle=" + caBundle.string() + "\n\n[simulator]\n";
  const Network& net = sim.network();
  text += "network=" + net.prefix + "\n";
  text += "control=" + net.ControlAddress() + ":" + std::to_string(net.httpPort) + "\n";
  text += "httpPort=" + std::to_string(net.httpPort) + "\n";
  text += "httpsPort=" + std::to_string(net.httpsPort) + "\n";
  return text;
}

// Owns the parsed certificate and key for one bind attempt and frees both at its end.
struct OpenSslCert {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  explicit OpenSslCert(const PemPair& pem) {
    // The BIO reads the string's own memory without copying it, so pem must stay alive until
    // parsing is done.
    BIO* certBio =
        BIO_new_mem_buf(pem.certificate.data(), static_cast<int>(pem.certificate.size()));
    BIO* keyBio = BIO_new_mem_buf(pem.privateKey.data(), static_cast<int>(pem.privateKey.size()));
    cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO_free(keyBio);
    if (cert == nullptr || key == nullptr) Fail("cannot read the server certificate");
  }
  ~OpenSslCert() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
  // A copy would hold the same pointers and free them a second time.
  OpenSslCert(const OpenSslCert&) = delete;
  OpenSslCert& operator=(const OpenSslCert&) = delete;
};

int Run(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  std::error_code error;
  fs::create_directories(options.dir, error);
  // Absolute paths keep caBundle valid for a program that runs in another working directory.
  fs::path dir = fs::absolute(options.dir);

  PemPair ca;
  fs::path caBundle;
  if (!options.caCert.empty()) {
    ca = {ReadFile(options.caCert), ReadFile(options.caKey)};
    caBundle = fs::absolute(options.caCert);
  } else {
    ca = testing::MakeTestCa("platform-sim test CA");
    caBundle = dir / "ca.pem";
    // Only the certificate is written; the key of a CA made here stays in memory.
    WriteFile(caBundle, ca.certificate);
  }

  // Signals are taken by the main thread alone: block them before any other thread starts.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection the client has closed then fails with an error instead of killing the
  // process.
  signal(SIGPIPE, SIG_IGN);

  // Declared before servers, so it is destroyed after them; they are bound to it.
  Simulator sim;
  // ActivateScenarios refuses names that are not registered, so the areas have to register theirs
  // first.
  AddAllAreas(sim);
  ActivateScenarios(sim, options.scenarios);

  Servers servers;
  Network network;
  for (int attempt = 0;; ++attempt) {
    network = {options.net.empty() ? RandomNet() : options.net, options.httpPort,
               options.httpsPort};
    std::vector<std::string> addresses;
    // The certificate names the addresses of this attempt's network, so each attempt needs a new
    // one.
    for (const HostRoleInfo& info : kHostRoles) addresses.push_back(network.Address(info.role));
    // curl over Schannel (the Windows build) matches an address against the certificate's DNS
    // names alone: each address is named both ways.
    OpenSslCert leaf(testing::IssueServerCert(ca, addresses, addresses));
    int bindError = 0;
    // leaf is freed when this pass ends, even on success, so pointers passed here must not be
    // borrowed beyond it.
    if (servers.Bind(sim, network, leaf.cert, leaf.key, bindError)) break;
    servers.Stop();
    // Another try helps only when a randomly drawn network was in use. A fixed network or another
    // error, such as missing privileges, fails at once; attempts count from 0, so the 21st failure
    // is final.
    if (!options.net.empty() || bindError != EADDRINUSE || attempt == 20) {
      Fail("cannot listen on " + network.prefix + ".0/24 (" + std::strerror(bindError) + ")" +
           (bindError == EACCES ? "; run as root or give --http-port and --https-port" : ""));
    }
  }
  sim.SetNetwork(network);
  servers.Run();

  // Written once the servers have been started, so a program that waits for a new file finds the
  // hosts up.
  fs::path settings = dir / "settings.ini";
  WriteFile(settings, SettingsText(sim, caBundle));
  // std::endl flushes, so a parent process reading through a pipe gets this line at once.
  std::cout << "platform-sim: hosts on " << network.prefix << ".0/24, control http://"
            << network.ControlAddress() << ":" << network.httpPort << ", settings "
            << settings.string() << std::endl;

  int received = 0;
  // A blocked signal stays pending, so one that arrived during the start is taken here and not
  // lost.
  sigwait(&stopSignals, &received);
  sim.BeginStop();
  servers.Stop();
  return 0;
}

}  // namespace
}  // namespace ravonde::sim

int main(int argc, char** argv) {
  return ravonde::sim::Run(argc, argv);
}
