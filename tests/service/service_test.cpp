// ravonde-service on its own: bad input of every kind gets a refusal and leaves it running, and
// the pages and pictures the program shows.
#include <httplib.h>
#include <png.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "channel_fixture.h"
#include "service/service_commands.h"

namespace ravonde::testing {
namespace {

using ServiceTest = ServiceFixture;

// The cases fail at different depths: some bodies are no cipher text at all, some decipher to
// something that is no JSON object, and the rest are JSON with members that are absent, of the
// wrong type or out of range. The service has to answer each one in the same enciphered form, and
// a genuine call at the end shows that its state survived.
TEST_F(ServiceTest, ABurstOfMalformedAndOversizedRequestsGetsRefusalsAndTheServiceStaysUp) {
  const std::string key = service.key();
  const std::string path = std::string("/") + ServiceProcess::kVersion + "/";
  // A key whose cipher text, deciphered with the service's key, does not end in valid padding
  // (one in a few hundred keys would).
  const std::string viper = R"({"id":1,"nick":"x"})";
  std::string wrongKey;
  // A last byte of 1 to 16 could pass for a padding length, and the service might then get past
  // the key check and refuse for another reason. A key is therefore kept only when the last byte
  // is 0 or above 16: 0xA7 ends the loop, 0x01 draws another key. The cast matters where char is
  // signed, since 0xA7 would otherwise compare as a negative number.
  for (;;) {
    wrongKey = RandomServiceKey();
    std::string garbage = DecryptText(EncryptText(viper, wrongKey), key).value();
    if (static_cast<unsigned char>(garbage.back()) > 16 || garbage.back() == 0) break;
  }

  // One refusal to provoke: command is appended to the versioned path, body is posted just as it
  // stands, and messagePart must occur somewhere in the reply's message.
  struct Case {
    const char* name;
    std::string command;
    std::string body;
    const char* messagePart;  // UTF-8
  };
  // Bodies that should get past the cipher are passed through EncryptText with the service's own
  // key; the others are posted raw to fail earlier. "0123456789" is valid Base64 once encoded but
  // decodes to 10 bytes, which is no multiple of 16. The "just over the limit" body is 64 * 1024 +
  // 1 = 65537 characters, one more than 64 KiB.
  const std::vector<Case> cases = {
      {"not Base64", "viper", "{\"id\":1,\"nick\":\"x\"}", "Base64"},
      {"empty", "viper", "", "为空"},
      {"blanks only", "auth", " \r\n==", "为空"},
      {"not a whole block", "viper", Base64Encode("0123456789"), "16"},
      {"wrong key", "viper", EncryptText(viper, wrongKey), "密钥"},
      {"not JSON", "viper", EncryptText("id=1&nick=x", key), "JSON"},
      {"JSON that is no object", "auction", EncryptText("[1,2,3]", key), "JSON"},
      {"missing members", "viper", EncryptText("{}", key), "id"},
      {"a member of the wrong type", "viper", EncryptText(R"({"id":"x1","nick":"x"})", key), "id"},
      {"a nick that is a number", "viper", EncryptText(R"({"id":1,"nick":5})", key), "nick"},
      {"an id out of range", "viper", EncryptText(R"({"id":99999999999,"nick":"x"})", key), "ID"},
      {"missing conv members", "conv", EncryptText(R"({"token":"t"})", key), "item"},
      {"bad page size", "auction",
       EncryptText(R"({"q":"","pagesize":100000,"page":1,"minrate":0,"coupon":false})", key),
       "每页"},
      {"income without figures", "income", EncryptText(R"({"month":"a lot"})", key), "yestoday"},
      {"deep nesting", "item", EncryptText(std::string(5000, '[') + std::string(5000, ']'), key),
       "JSON"},
      {"an unknown command", "format", EncryptText("{}", key), "format"},
      {"just over the limit", "reportError", std::string(64 * 1024 + 1, 'A'), "过大"},
      {"oversized", "reportError", EncryptText(std::string(3 * 1024 * 1024, 'x'), key), "过大"},
  };

  httplib::Client client("127.0.0.1", service.port());
  client.set_connection_timeout(5);
  client.set_read_timeout(10);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int sent = 0;
  // Six rounds of 18 cases make up to 108 requests. The deadline is looked at only between rounds,
  // so a slow machine does fewer rounds but never stops in the middle of one.
  for (int round = 0; round < 6 && std::chrono::steady_clock::now() < deadline; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ++sent;
      // Closing after each reply gives every case its own connection, so a refusal that drops the
      // connection cannot spoil the next case.
      httplib::Headers headers = {{"UID", "5"}, {"Connection", "close"}};
      httplib::Result result = client.Post((path + c.command).c_str(), headers, c.body,
                                           "application/x-www-form-urlencoded");
      ASSERT_TRUE(result) << httplib::to_string(result.error());
      // Refusals travel as status 200; only the result member inside the enciphered body tells
      // them from success.
      EXPECT_EQ(result->status, 200);
      // The reply is enciphered with the service's own key even when the request was not, so this
      // must succeed for the "wrong key" case too.
      std::optional<std::string> plain = DecryptText(result->body, key);
      ASSERT_TRUE(plain);
      std::optional<Json> reply = ReadJson(*plain);
      ASSERT_TRUE(reply && reply->is_object()) << *plain;
      EXPECT_EQ((*reply)["result"], false);
      std::string message = reply->value("message", "");
      EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
    }
  }
  EXPECT_GE(sent, static_cast<int>(cases.size()));

  // Still up, still answering.
  EXPECT_TRUE(service.Running());
  context.service.MemberId = 1;
  std::optional<Json> reply =
      CallService(context, service_command::kViper, ViperRequest(1, "after"));
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["result"], true);
  EXPECT_EQ(service.Stop(), 0);
}

// A system service reads its settings from the file --config names, and from nothing else: the
// RAVONDE_SETTINGS file that ServiceProcess also hands it has another key and version.
TEST(ServiceConfigTest, TheConfigFileAloneGivesTheVersionAndTheKey) {
  TempDir dir;
  const auto config = dir.path() / "ravonde-service.conf";
  // The key is drawn afresh and the version differs from ServiceProcess::kVersion, so either
  // setting taken from the environment would show.
  WriteFileBytes(config, "[settings]\nserviceKey=" + RandomServiceKey() +
                             "\nprogramVersion=5.4.3.2\nshortLinkDomain=\n");
  {
    // The enclosing block ends this service before the file is rewritten for the checks further
    // down.
    ServiceProcess service({"--config", NativePath(config)});
    httplib::Client client("127.0.0.1", service.port());
    httplib::Result configured = client.Get("/5.4.3.2/welcome");
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->status, 200);
    httplib::Result environment =
        client.Get(("/" + std::string(ServiceProcess::kVersion) + "/welcome").c_str());
    ASSERT_TRUE(environment);
    EXPECT_EQ(environment->status, 404);
  }

  // Without a key in the file the service does not start, whatever else would give one.
  WriteFileBytes(config, "[settings]\nprogramVersion=5.4.3.2\n");
  // The ServiceProcess constructor throws when the service does not come up, so building a
  // temporary is the whole check. A file that is missing altogether must fail in the same way,
  // with no falling back to the environment.
  EXPECT_THROW(ServiceProcess({"--config", NativePath(config)}), std::runtime_error);
  EXPECT_THROW(ServiceProcess({"--config", NativePath(dir.path() / "missing.conf")}),
               std::runtime_error);
}

TEST_F(ServiceTest, ServesTheWelcomeContentAndNoticePagesAndRealPictures) {
  httplib::Client client("127.0.0.1", service.port());
  const std::string version = ServiceProcess::kVersion;

  httplib::Result welcome = client.Get(("/" + version + "/welcome").c_str());
  ASSERT_TRUE(welcome);
  EXPECT_EQ(welcome->status, 200);
  EXPECT_NE(welcome->body.find("href=\"kavelo://login/alimama\""), std::string::npos);
  EXPECT_NE(welcome->body.find("href=\"kavelo://login/taobao\""), std::string::npos);
  httplib::Result otherVersion = client.Get("/0.0.0.1/welcome");
  ASSERT_TRUE(otherVersion);
  EXPECT_EQ(otherVersion->status, 404);

  // The nick holds angle brackets on purpose: each page that shows it must write it as a&lt;b&gt;,
  // or the name would become markup.
  context.service.MemberId = 321;
  std::optional<Json> viper =
      CallService(context, service_command::kViper, ViperRequest(321, "a<b>"));
  ASSERT_TRUE(viper);
  // The token from this sign-in is what ties the page requests below to account 321 and its nick.
  std::string token = JsonText(*viper, "token");
  for (int id : {181, 182, 183}) {
    httplib::Result page =
        client.Get(("/ht/class.php?id=" + std::to_string(id) + "&token=" + token).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("a&lt;b&gt;"), std::string::npos) << id;
  }
  // The referral pages of the title strip and the welcome page, in Chinese, for the token's
  // account only.
  httplib::Result info = client.Get(("/user/saleinfo?token=" + token).c_str());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
  EXPECT_NE(info->body.find("a&lt;b&gt;，邀请朋友"), std::string::npos);
  httplib::Result profile = client.Get(("/user/saleprofile?token=" + token).c_str());
  ASSERT_TRUE(profile);
  EXPECT_NE(profile->body.find(">" + JsonText(*viper, "code") + "</b>"), std::string::npos);
  // With a token that belongs to nobody, both pages still answer, but with the notice that the
  // sign-in has expired.
  for (const char* path : {"/user/saleprofile", "/user/saleinfo"}) {
    httplib::Result stranger = client.Get((std::string(path) + "?token=x").c_str());
    ASSERT_TRUE(stranger);
    EXPECT_NE(stranger->body.find("登录已失效"), std::string::npos) << path;
  }
  // 184 is the first number after the three pages that exist, so an unknown id gives 404 and not
  // an empty page.
  httplib::Result missing = client.Get("/ht/class.php?id=184&token=x");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  httplib::Result notice = client.Get(("/" + version + "/notice?id=321").c_str());
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->body.find("href=\"kavelo://close/ok\""), std::string::npos);

  std::optional<Json> search =
      CallService(context, service_command::kAuction, AuctionRequest("", 1, 0, false));
  ASSERT_TRUE(search);
  std::string image = (*search)["items"].at(0)["image"];
  std::string prefix = "http://" + service.host();
  // The picture's address is absolute while the client takes a path alone. The check on the prefix
  // has to come before the substr calls, which cut it off by length.
  ASSERT_TRUE(image.starts_with(prefix));
  httplib::Result picture = client.Get(image.substr(prefix.size()).c_str());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
  png_image png{};
  // libpng's simplified reader depends on this order: version must be set before the header is
  // read, the header fills in width and height, and format must be chosen before PNG_IMAGE_SIZE
  // works out the buffer. With PNG_FORMAT_RGB that is three bytes a pixel.
  png.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&png, picture->body.data(), picture->body.size()));
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means rows packed without gaps, which matches the buffer's size. Decoding
  // all the pixels shows that the picture is whole, not just that its header is valid.
  EXPECT_TRUE(png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr));
  EXPECT_GE(png.width, 32u);
  EXPECT_GE(png.height, 32u);

  // The thumbnail name that the search page asks for brings the same picture.
  httplib::Result thumbnail = client.Get((image.substr(prefix.size()) + "_80x80.jpg").c_str());
  ASSERT_TRUE(thumbnail);
  EXPECT_EQ(thumbnail->status, 200);
  // The suffix ends in .jpg, yet the bytes are those of the PNG: the service returns the picture
  // unscaled and unconverted.
  EXPECT_EQ(thumbnail->body, picture->body);

  httplib::Result noPicture = client.Get("/images/1.png");
  ASSERT_TRUE(noPicture);
  EXPECT_EQ(noPicture->status, 404);
}

}  // namespace
}  // namespace ravonde::testing
