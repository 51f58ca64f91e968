// ravonde-cli convert, quick and render as a user runs them, against the two servers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "base/build_settings.h"
#include "base/file_path.h"
#include "base/ini_file.h"
#include "base/json.h"
#include "conversion_fixture.h"
#include "support/run_cli.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

// Runs the command line program with the same hosts, service key and folder as the fixture. The
// program takes them from the file named by RAVONDE_SETTINGS, so SetUp writes build_ into an ini
// file before a test calls RunCli.
class ConvertCliTest : public ConversionTest {
 protected:
  void SetUp() override {
    // The base comes first because it sets programFolder, which is written below.
    ConversionTest::SetUp();
    // The program's settings: the simulator's hosts and the service of the test.
    IniFile ini = IniFile::Load(Sim().SettingsFile());
    const BuildSettings& s = build_;
    ini.Write("settings", "serviceHost", s.serviceHost);
    ini.Write("settings", "serviceKey", s.serviceKey);
    ini.Write("settings", "programVersion", s.programVersion);
    ini.Write("settings", "contentHost", s.contentHost);
    ini.Write("settings", "shortLinkDomain", s.shortLinkDomain);
    // The program leaves LastContent.json in this folder, and the first test reads it from there.
    ini.Write("settings", "programFolder", s.programFolder);
    const std::filesystem::path file = dir_.path() / "settings.ini";
    testing::WriteFileBytes(file, ini.Serialize());
    settingsFile_ = std::make_unique<ScopedEnv>("RAVONDE_SETTINGS", PathText(file).c_str());
  }
  void TearDown() override {
    // The variable goes while the folder with its file still exists, since dir_ is destroyed with
    // the fixture.
    settingsFile_.reset();
    ConversionTest::TearDown();
  }
  // As the command line takes it (UTF-8), and as a file to read or write.
  std::string Path(const std::string& name) { return PathText(dir_.path() / name); }
  std::filesystem::path File(const std::string& name) { return dir_.path() / name; }

  // Held by pointer because the file's path is known only in SetUp.
  std::unique_ptr<ScopedEnv> settingsFile_;
};

TEST_F(ConvertCliTest, ConvertsAPromotionalTextAgainstBothServers) {
  // The simulator's own pages: a click page that leads to the shop coupon page (10元, 100
  // left), and coupon landing data that accepts the two-in-one link.
  const CatalogueItem& product = Product(7);
  std::string escaped;
  // The coupon link travels as the value of one parameter, so its own "?", "&" and "=" must be
  // escaped. A ":" is 0x3A and becomes "%3A". The unsigned type keeps the shift and isalnum within
  // range for bytes above 127.
  for (unsigned char c : CouponPageLink()) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
      escaped.push_back(static_cast<char>(c));
    } else {
      escaped += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  const std::string click = "https://" + build_.clickHost + "/t_js?tu=" + escaped;
  const std::string text = "【爆款】" + U(product.title) + "\r\n领券：" + click + "\r\n下单：" +
                           U(ItemLink(product.id)) + "\r\n";

  // 45 and 67 repeat kSite and kZone; TwoInOneLink builds its publisher id from those constants,
  // so the two must stay in step.
  CliResult result =
      RunCli({"convert", "--uid", std::to_string(kMember), "--set", "AdZone=45", "--set", "Loc=67",
              "--library", Path("data"), "--text-out", Path("text.bin"), "--qq-out", Path("qq.bin"),
              "--html-out", Path("html.bin")},
             text);
  ASSERT_EQ(result.status, 0) << result.err;

  // The forced two-in-one link, shortened under the service's own domain, and its token.
  const std::string two = TwoInOneLink(product.id);
  // Asked for after the run, with the same values the program should have used; the comparison
  // relies on the service answering equal requests alike. The token comes before the short link
  // because it is part of that request.
  const std::string token = Token(two, product.title, Picture(product.id));
  // The click link gives way to the remaining count, and the item link to the short link followed
  // by its token.
  const std::string converted =
      "【爆款】" + U(product.title) + "\r\n领券： 【剩余100张】\r\n下单：" +
      U(ShortLink(two, product.title, token, Picture(product.id))) + " " + U(token) + "\r\n";
  EXPECT_EQ(result.out, converted + "\n");
  // The log goes to the error stream, so the output holds the converted text alone. The number in
  // brackets is the kind of line, not a counter: 2 occurs more than once.
  EXPECT_NE(result.err.find("[1] 开始转换……\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("[2] 优惠券：10元店铺优惠券。\n"), std::string::npos);
  EXPECT_NE(result.err.find("[3] 剔除无关链接 " + click + "\n"), std::string::npos);
  EXPECT_NE(result.err.find("[2] 转换完成。\n"), std::string::npos);
  // The question is answered No without --send.
  EXPECT_NE(result.err.find("是否立即发送到QQ和微信？"), std::string::npos);

  // The text payload is ANSI with a terminating zero; the rich edit payload below has no zero.
  EXPECT_EQ(ReadFileBytes(File("text.bin")), A(converted) + '\0');
  EXPECT_EQ(ReadFileBytes(File("qq.bin")),
            A("<QQRichEditFormat><Info version=\"1001\"></Info><EditElement type=\"0\"><![CDATA[" +
              converted + "]]></EditElement></QQRichEditFormat>"));
  std::string html = converted;
  // The search can resume at the same place, as the replacement contains no line break.
  for (size_t at = html.find("\r\n"); at != std::string::npos; at = html.find("\r\n", at)) {
    html.replace(at, 2, "<br />");
  }
  char header[64];
  // The header is 13 + 20 + 18 = 51 bytes, and the eight fixed digits keep it so whatever the
  // length. A body of 100 bytes gives EndHTML:00000151. The body stays UTF-8, so its size is
  // counted before any conversion, and the final zero lies beyond EndHTML.
  std::snprintf(header, sizeof header, "Version:0.9\r\nStartHTML:00000051\r\nEndHTML:%08zu\r\n",
                51 + html.size());
  EXPECT_EQ(ReadFileBytes(File("html.bin")), header + html + '\0');

  // The content is kept for send: the text and (none here) its pictures.
  std::optional<Json> kept = ReadJson(ReadFileBytes(dir_.path() / "LastContent.json"));
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(JsonText(*kept, "text"), A(converted));
  EXPECT_EQ((*kept)["pictures"], Json::array());

  // Without a file name of its own, the library is named after the member id inside the folder
  // given by --library.
  MaterialLibrary library(Path("data/" + std::to_string(kMember) + ".udb"));
  std::vector<TextBoxRow> rows = library.ListTexts();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].auctionId, product.id);
}

TEST_F(ConvertCliTest, ConvertFailuresAndBadUsage) {
  // Status 1 is a run that failed, status 2 a command line that was refused. Without a channel
  // nothing is written to the output.
  CliResult noChannel = RunCli({"convert", "--uid", std::to_string(kMember)}, "http://a.cn/x");
  EXPECT_EQ(noChannel.status, 1);
  EXPECT_NE(noChannel.err.find("您尚未设置推广渠道。"), std::string::npos) << noChannel.err;
  EXPECT_EQ(noChannel.out, "");

  // Both channel values are given by --set, yet the missing settings file alone makes the run
  // fail.
  CliResult noLink = RunCli({"convert", "--uid", std::to_string(kMember), "--user-ini",
                             Path("rvnd.ini"), "--set", "AdZone=1", "--set", "Loc=2"},
                            "没有链接");
  EXPECT_EQ(noLink.status, 1);  // the file does not exist
  WriteFileBytes(File("rvnd.ini"),
                 "[user_" + std::to_string(kMember) + "]\r\nAdZone=1\r\nLoc=2\r\n");
  // Now the channel comes from the section of this member in the file, and the run gets as far as
  // looking for links.
  noLink = RunCli({"convert", "--uid", std::to_string(kMember), "--user-ini", Path("rvnd.ini")},
                  "没有链接");
  EXPECT_EQ(noLink.status, 1);
  EXPECT_NE(noLink.err.find("[2] 发现 0 条链接。\n[3] 转换失败。\n"), std::string::npos)
      << noLink.err;
  EXPECT_NE(noLink.err.find("转换失败！优惠券或者商品无效！"), std::string::npos);

  // A missing member id, an id of 0, an unknown setting and a price that is no number are each
  // refused.
  EXPECT_EQ(RunCli({"convert"}, "x").status, 2);
  EXPECT_EQ(RunCli({"convert", "--uid", "0"}, "x").status, 2);
  EXPECT_EQ(RunCli({"convert", "--uid", "5", "--set", "Nope=1"}, "x").status, 2);
  EXPECT_EQ(RunCli({"quick", "--price", "abc"}, "x").status, 2);
}

TEST_F(ConvertCliTest, QuickAndRender) {
  const std::string link = "https://detail.example.com/item.htm?id=77";
  WriteFileBytes(File("product.json"),
                 R"({"id":77,"title":"加厚收纳盒","pictUrl":"http://img.example/77.png",)"
                 R"("price":39.5,"endRate":20.5})");
  CliResult quick = RunCli({"quick", "--product", Path("product.json"), "--set", "useToken=1",
                            "--set", "sl_2in1=", "--library", Path("data")},
                           "收纳盒 " + link + " ￥x￥");
  ASSERT_EQ(quick.status, 0) << quick.err;
  // The token in the input is replaced by a new one surrounded by spaces, and the link itself
  // stays unshortened. The program adds the line feed; the copy in the library lacks it.
  EXPECT_EQ(quick.out, "收纳盒 " + link + " " +
                           U(Token(link, A("加厚收纳盒"), "http://img.example/77.png")) + " \n");
  EXPECT_EQ(
      MaterialLibrary(Path("data/0.udb")).LoadText(77),
      A("收纳盒 ") + link + " " + Token(link, A("加厚收纳盒"), "http://img.example/77.png") + " ");

  CliResult render =
      RunCli({"render", "--library"},
             R"({"id":7,"title":"收纳盒","image":"http://i/7.png","price":"39.5","couponPrice":10,)"
             R"("URL":"https://x.example/item.htm?id=7"})");
  ASSERT_EQ(render.status, 0) << render.err;
  // The price to pay is 39.5 - 10, shown with two decimals as 29.50. The price may come as a text
  // and the coupon value as a number.
  EXPECT_EQ(render.out,
            "<img src=\"http://i/7.png\" /><br />收纳盒<br />现在购买仅需【￥29.50元】！<br />"
            "原价【￥39.50元】<br />领10元优惠券后下单：https://x.example/item.htm?id=7\n");
  // Characters between the placeholders are kept as they are, and the coupon's title fills the
  // last one.
  WriteFileBytes(File("template.txt"), "[!title!]|[!price!]|[!coupon!]");
  render = RunCli({"render", "--template", Path("template.txt")},
                  R"({"id":7,"title":"T","price":20,"coupon":{"title":"满20元减3元"}})");
  EXPECT_EQ(render.out, "T|0.00|满20元减3元\n");
}

}  // namespace
}  // namespace ravonde::testing
