#include "ui/web_page.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QSslCertificate>
#include <QSslConfiguration>
#include <atomic>
#include <chrono>
#include <thread>

#include "support/temp_dir.h"
#include "test_ca.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

using testing::PemPair;
using testing::PumpUntil;

// An https server on loopback with the given certificate, counting the requests that reach it.
class TlsServer {
 public:
  TlsServer(const testing::TempDir& dir, const PemPair& certificate) {
    testing::WriteFileBytes(dir.path() / "server.pem", certificate.certificate);
    testing::WriteFileBytes(dir.path() / "server.key", certificate.privateKey);
    server_ = std::make_unique<httplib::SSLServer>((dir.path() / "server.pem").c_str(),
                                                   (dir.path() / "server.key").c_str());
    server_->Get("/", [this](const httplib::Request&, httplib::Response& response) {
      ++requests;
      response.set_content("<p>served</p>", "text/html");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~TlsServer() {
    server_->stop();
    listener_.join();
  }
  QUrl Url() const { return QUrl(QString("https://127.0.0.1:%1/").arg(port_)); }

  std::atomic<int> requests{0};

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread listener_;
};

// Whether a program page loads the server's page: false when it refused the certificate.
bool Loads(const QUrl& url) {
  WebPage page(ProgramProfile());
  std::optional<bool> finished;
  QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool ok) { finished = ok; });
  page.load(url);
  EXPECT_TRUE(PumpUntil([&] { return finished.has_value(); }, 30000))
      << url.toString().toStdString();
  return finished.value_or(false);
}

// The browser knows only the system's roots; the program accepts a chain that the configured CA
// vouches for, for the very host asked, and nothing else.
TEST(WebPageTest, ACertificateLoadsOnlyWhenTheConfiguredCaVouchesForThatHost) {
  const PemPair configured = testing::MakeTestCa("Configured CA");
  QSslConfiguration trusted = QSslConfiguration::defaultConfiguration();
  trusted.addCaCertificates(QSslCertificate::fromData(configured.certificate.c_str(), QSsl::Pem));
  QSslConfiguration::setDefaultConfiguration(trusted);
  const PemPair stranger = testing::MakeTestCa("Stranger CA");

  struct Case {
    const char* what;
    PemPair certificate;
    bool loads;
  };
  const Case cases[] = {
      {"the configured CA, this host", testing::IssueServerCert(configured, {"127.0.0.1"}), true},
      {"the configured CA, another host", testing::IssueServerCert(configured, {"127.0.0.2"}),
       false},
      {"an unknown CA, this host", testing::IssueServerCert(stranger, {"127.0.0.1"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    TlsServer server(dir, c.certificate);
    EXPECT_EQ(Loads(server.Url()), c.loads);
    EXPECT_EQ(server.requests > 0, c.loads);
  }
}

}  // namespace
}  // namespace ravonde
