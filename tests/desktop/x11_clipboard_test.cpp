// The clipboard of a program without a toolkit on the test's X display, as other programs paste
// from it (xclip) and as it reads theirs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "base/codepage.h"
#include "platform/x11/x11_desktop.h"

namespace ravonde {
namespace {

// What xclip reads from the clipboard for the target; no value when it failed.
std::optional<std::string> Xclip(const std::string& target) {
  const std::string command = "timeout 10 xclip -selection clipboard -o -t '" + target + "'";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  return pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

TEST(X11Clipboard, OtherProgramsPasteEveryFormatAndItReadsTheirs) {
  std::unique_ptr<Clipboard> ours = OpenX11Clipboard();
  ASSERT_NE(ours, nullptr);
  const std::string xml = Ansi("<QQRichEditFormat><EditElement type=\"0\"><![CDATA[好价]]>") +
                          "</EditElement></QQRichEditFormat>";
  const std::string block = "Version:0.9\r\nStartHTML:00000051\r\nEndHTML:00000063\r\n" +
                            AnsiToUtf8Text(Ansi("好价")) + "<br />" + std::string(1, '\0');
  ASSERT_TRUE(ours->SetFormats({{kClipboardText, Ansi("好价") + '\0'},
                                {kClipboardQQRichEdit, xml},
                                {kClipboardHtml, block}}));

  // Each named format byte for byte, the text and the HTML also in the usual types.
  std::optional<std::string> targets = Xclip("TARGETS");
  ASSERT_TRUE(targets.has_value());
  for (const char* target : {"TARGETS", "CF_TEXT", "QQ_RichEdit_Format", "HTML Format",
                             "UTF8_STRING", "text/plain", "text/html"}) {
    EXPECT_NE(targets->find(std::string(target) + "\n"), std::string::npos) << target;
  }
  EXPECT_EQ(Xclip("CF_TEXT"), Ansi("好价") + '\0');
  EXPECT_EQ(Xclip("QQ_RichEdit_Format"), xml);
  EXPECT_EQ(Xclip("HTML Format"), block);
  EXPECT_EQ(Xclip("UTF8_STRING"), "好价");
  EXPECT_EQ(Xclip("text/html"), "好价<br />");
  EXPECT_EQ(Xclip("image/png"), std::nullopt);
  EXPECT_EQ(ours->GetFormat(kClipboardText), Ansi("好价"));

  // Another owner's formats are read through the display; a large picture comes in pieces.
  std::unique_ptr<Clipboard> other = OpenX11Clipboard();
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetFormat(kClipboardQQRichEdit), xml);
  Bitmap picture;
  picture.width = 700;
  picture.height = 500;
  picture.rgba.resize(700 * 500 * 4);
  uint32_t seed = 1;
  for (uint8_t& byte : picture.rgba) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  ASSERT_TRUE(other->SetBitmap(picture));
  EXPECT_EQ(ours->GetFormat(kClipboardText), std::nullopt);
  std::optional<std::string> png = Xclip("image/png");
  ASSERT_TRUE(png.has_value());
  EXPECT_GT(png->size(), 1u << 20);
  EXPECT_EQ(png->substr(1, 3), "PNG");
  EXPECT_EQ(ours->GetBitmap(), picture);
}

}  // namespace
}  // namespace ravonde
