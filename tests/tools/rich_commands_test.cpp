/*
 * Feeds the same content to the rich command as plain HTML, as QQ's rich-edit XML and as an HTML
 * clipboard block, and expects the same three payloads from each. Further tests cover the payloads
 * on standard output and the exit status for input or options that are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

using namespace std::string_literals;

// The GB18030 bytes of the texts below, written out.
const std::string kHaoWu = "\xBA\xC3\xCE\xEF";  // 好物
// Stands in the text payload where the picture was; the four bytes are 图片 in GB18030.
const std::string kMarker0 = "[!\xCD\xBC\xC6\xAC:0!]";

TEST(RichCommand, EachInputFormatGivesTheThreePayloadFiles) {
  const std::string html = "<p>好物</p><img src=\"C:\\p.jpg\">";
  const std::string qq =
      "<QQRichEditFormat><Info version=\"1001\"></Info><EditElement type=\"0\"><![CDATA[好物\n"
      "]]></EditElement><EditElement type=\"1\" filepath=\"C:\\p.jpg\" shortcut=\"\"/>"
      "</QQRichEditFormat>";
  // The header lines take 13 + 20 + 18 = 51 bytes, which is StartHTML. The body has 6 + 6 + 20 =
  // 32 bytes in UTF-8, so EndHTML is 83. The closing NUL is not counted.
  const std::string block =
      "Version:0.9\r\nStartHTML:00000051\r\nEndHTML:00000083\r\n好物<br /><img "
      "src=\"C:\\p.jpg\">\0"s;
  // The text is in GB18030 with CR LF for the line break, and an empty text element follows the
  // picture.
  const std::string expectedQQ =
      "<QQRichEditFormat><Info version=\"1001\"></Info><EditElement type=\"0\"><![CDATA[" + kHaoWu +
      "\r\n]]></EditElement><EditElement type=\"1\" filepath=\"C:\\p.jpg\" " +
      "shortcut=\"\"></EditElement><EditElement type=\"0\"><![CDATA[]]></EditElement>" +
      "</QQRichEditFormat>";

  for (const auto& [from, input] :
       {std::pair{"html", html}, std::pair{"qq", qq}, std::pair{"block", block}}) {
    SCOPED_TRACE(from);
    TempDir dir;
    const std::string text = dir.folder() + "text.bin";
    const std::string xml = dir.folder() + "qq.bin";
    const std::string htmlFile = dir.folder() + "html.bin";
    // The format is found without --from.
    CliResult r =
        RunCli({"rich", "--text-out", text, "--qq-out", xml, "--html-out", htmlFile}, input);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFileBytes(text), kHaoWu + "\r\n" + kMarker0 + "\0"s);
    EXPECT_EQ(ReadFileBytes(xml), expectedQQ);
    // The block serves as one of the inputs and as the expected HTML payload of all three, so
    // reading it and writing it again must change nothing.
    EXPECT_EQ(ReadFileBytes(htmlFile), block);
    EXPECT_EQ(RunCli({"rich", "--from", from, "--qq-out", xml}, input).status, 0);
  }
}

TEST(RichCommand, PayloadsWithoutAFileGoToStandardOutput) {
  CliResult r = RunCli({"rich", "--from", "html"}, "<b>好</b>物<br>");
  ASSERT_EQ(r.status, 0) << r.err;
  // Here the text is readable UTF-8 instead of raw GB18030. The last br leaves no trace, and
  // EndHTML is 51 + 6 = 57.
  EXPECT_EQ(r.out,
            "[CF_TEXT]\n好物\n"
            "[QQ_RichEdit_Format]\n<QQRichEditFormat><Info version=\"1001\"></Info>"
            "<EditElement type=\"0\"><![CDATA[好物]]></EditElement></QQRichEditFormat>\n"
            "[HTML Format]\nVersion:0.9\r\nStartHTML:00000051\r\nEndHTML:00000057\r\n好物\n");
}

TEST(RichCommand, UnreadableInputAndBadUsageFail) {
  // Input that does not parse in the named format gives 1; an unknown format or a stray argument
  // gives 2.
  EXPECT_EQ(RunCli({"rich", "--from", "qq"}, "<broken").status, 1);
  EXPECT_EQ(RunCli({"rich", "--from", "block"}, "Version:0.9\r\nStartHTML:x").status, 1);
  EXPECT_EQ(RunCli({"rich", "--from", "pdf"}, "x").status, 2);
  EXPECT_EQ(RunCli({"rich", "extra"}, "x").status, 2);
}

}  // namespace
}  // namespace ravonde::testing
