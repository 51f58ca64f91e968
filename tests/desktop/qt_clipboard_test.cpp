// The program's clipboard as other programs on the display see it: xclip asks for each target
// while the test pumps Qt's events, so that the program answers as the selection's owner.
#include "ui/qt_clipboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "base/codepage.h"
#include "desktop/application.h"
#include "sending/qq_rich_edit.h"
#include "xclip.h"

namespace ravonde {
namespace {

using testing::OwnedElsewhere;
using testing::ReadTarget;

QByteArray Bytes(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A text with a picture, as the sender copies it.
void FillRichText(TQQRichEdit& rich) {
  rich.Pictures = {"/home/user/Images/2024-05-01/120000001.jpg"};
  rich.Text = Ansi("限时 <特价> & 包邮\r\n") + PictureMarker(0) + Ansi("\r\n点击领券 😀");
}

TEST(QtClipboard, OtherProgramsReadEachFormatByteForByte) {
  // The program's context carries the Qt clipboard: the rich text goes through it.
  Session session;
  const BuildSettings settings = LoadProcessSettings();
  const Context context = DesktopContext(session, settings);
  TQQRichEdit rich(context.clipboard);
  FillRichText(rich);
  rich.CopyToClipboard();
  ASSERT_TRUE(QApplication::clipboard()->ownsClipboard());

  const std::string html = rich.GetHtmlFormat();
  const std::string utf8Text = AnsiToUtf8Text(rich.Text);
  struct Case {
    const char* target;
    std::string bytes;
  } cases[] = {
      {"QQ_RichEdit_Format", rich.GetQQFormat()},
      {"HTML Format", html},
      {"CF_TEXT", rich.Text + std::string(1, '\0')},
      {"UTF8_STRING", utf8Text},
      {"text/plain", utf8Text},
      // The document of the HTML block, without the header and the closing zero.
      {"text/html", html.substr(51, html.size() - 52)},
  };
  for (const Case& c : cases) {
    std::optional<QByteArray> read = ReadTarget(c.target);
    ASSERT_TRUE(read.has_value()) << c.target;
    EXPECT_EQ(*read, Bytes(c.bytes)) << c.target;
  }

  // Read back through the same clipboard, the rich text is the one copied.
  TQQRichEdit back(context.clipboard);
  ASSERT_TRUE(back.LoadFromClipboard());
  EXPECT_EQ(back.Text, rich.Text);
  EXPECT_EQ(back.Pictures, rich.Pictures);
}

TEST(QtClipboard, ReadsWhatAnotherProgramCopied) {
  TQQRichEdit rich;
  FillRichText(rich);
  QtClipboard clipboard;

  // QQ's own format from another program, zero byte and all.
  QProcess server;
  server.start("xclip", {"-selection", "clipboard", "-quiet", "-t", "QQ_RichEdit_Format", "-i"});
  ASSERT_TRUE(server.waitForStarted(5000));
  server.write(Bytes(rich.GetQQFormat() + std::string("\0tail", 5)));
  server.closeWriteChannel();
  ASSERT_TRUE(OwnedElsewhere());
  EXPECT_EQ(clipboard.GetFormat(kClipboardQQRichEdit), rich.GetQQFormat());
  EXPECT_EQ(clipboard.GetFormat(kClipboardHtml), std::nullopt);
  TQQRichEdit back(clipboard);
  ASSERT_TRUE(back.LoadFromClipboard());
  EXPECT_EQ(back.Text, rich.Text);
  EXPECT_EQ(back.Pictures, rich.Pictures);
  server.kill();
  server.waitForFinished();

  // Plain text from an ordinary program arrives as UTF-8 and is read as ANSI text.
  QProcess text;
  text.start("xclip", {"-selection", "clipboard", "-quiet", "-i"});
  ASSERT_TRUE(text.waitForStarted(5000));
  text.write("限时 特价\n");
  text.closeWriteChannel();
  ASSERT_TRUE(OwnedElsewhere());
  EXPECT_EQ(clipboard.GetFormat(kClipboardText), Ansi("限时 特价\n"));
  text.kill();
  text.waitForFinished();
}

TEST(QtClipboard, HtmlFromABrowserKeepsItsPictures) {
  // Browsers on Linux offer "text/html" alone for markup, in UTF-8 or in UTF-16 with a mark.
  const QString html = QStringLiteral(
      "<meta charset=\"utf-8\"><b>限时</b> 特价<br><img src=\"https://img.example/p.jpg\">");
  QByteArray utf16("\xFF\xFE", 2);
  for (QChar c : html) {
    utf16.append(static_cast<char>(c.unicode() & 0xFF));
    utf16.append(static_cast<char>(c.unicode() >> 8));
  }
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {{"UTF-8", html.toUtf8()}, {"UTF-16", utf16}};
  QtClipboard clipboard;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QProcess> browser = testing::OfferOnClipboard(c.bytes, "text/html");
    ASSERT_NE(browser, nullptr);
    TQQRichEdit pasted(clipboard);
    ASSERT_TRUE(pasted.LoadFromClipboard());
    EXPECT_EQ(pasted.Pictures, std::vector<std::string>{"https://img.example/p.jpg"});
    EXPECT_EQ(AnsiToUtf8Text(pasted.Text), "限时 特价\r\n[!图片:0!]");
    browser->kill();
    browser->waitForFinished();
  }
}

TEST(QtClipboard, BitmapsGoOutAsPicturesAndComeBackWhole) {
  Bitmap bitmap;
  bitmap.width = 3;
  bitmap.height = 2;
  bitmap.rgba = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255,
                 10,  20, 30, 255, 40, 50,  60, 255, 70, 80, 90,  255};
  QtClipboard clipboard;
  ASSERT_TRUE(clipboard.SetBitmap(bitmap));

  std::optional<QByteArray> png = ReadTarget("image/png");
  ASSERT_TRUE(png.has_value());
  QImage image = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(image.size(), QSize(3, 2));
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(std::vector<uint8_t>(image.constScanLine(y), image.constScanLine(y) + 12),
              std::vector<uint8_t>(bitmap.rgba.begin() + y * 12, bitmap.rgba.begin() + y * 12 + 12))
        << "row " << y;
  }
  EXPECT_EQ(clipboard.GetBitmap(), bitmap);
  // A bitmap empties the formats.
  EXPECT_EQ(clipboard.GetFormat(kClipboardText), std::nullopt);

  // A block that is not width x height x 4 bytes puts nothing.
  bitmap.rgba.pop_back();
  EXPECT_FALSE(clipboard.SetBitmap(bitmap));
}

}  // namespace
}  // namespace ravonde
