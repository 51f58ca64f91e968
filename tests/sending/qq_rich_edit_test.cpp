#include "sending/qq_rich_edit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/fake/memory_clipboard.h"

namespace ravonde {
namespace {

using namespace std::string_literals;

// GB18030 bytes written out, so that the expected payloads do not depend on the conversions
// under test.
const std::string kNiHao = "\xC4\xE3\xBA\xC3";               // 你好
const std::string kShiJie = "\xCA\xC0\xBD\xE7";              // 世界
const std::string kNiHaoUtf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";   // 你好
const std::string kShiJieUtf8 = "\xE4\xB8\x96\xE7\x95\x8C";  // 世界
const std::string kMarkerStart = "[!\xCD\xBC\xC6\xAC:";      // [!图片:
const std::string kRoot = "<QQRichEditFormat><Info version=\"1001\"></Info>";
const std::string kRootEnd = "</QQRichEditFormat>";

std::string Marker(int n) {
  return kMarkerStart + std::to_string(n) + "!]";
}

std::string TextElement(const std::string& piece) {
  return "<EditElement type=\"0\"><![CDATA[" + piece + "]]></EditElement>";
}

std::string PictureElement(const std::string& path) {
  return "<EditElement type=\"1\" filepath=\"" + path + "\" shortcut=\"\"></EditElement>";
}

std::string HtmlBlock(const std::string& endHtml, const std::string& utf8) {
  return "Version:0.9\r\nStartHTML:00000051\r\nEndHTML:" + endHtml + "\r\n" + utf8 + "\0"s;
}

struct PayloadCase {
  const char* name;
  std::string text;
  std::vector<std::string> pictures;
  std::string qq;
  std::string html;  // GetHtml, ANSI
  std::string block;
  std::string qqReadBack;  // Text after reading the QQ payload again
};

std::vector<PayloadCase> PayloadCases() {
  return {
      {"Empty", "", {}, kRoot + TextElement("") + kRootEnd, "", HtmlBlock("00000051", ""), ""},
      {"TextPictureText",
       "A" + Marker(0) + "B",
       {"C:\\pics\\a.jpg"},
       kRoot + TextElement("A") + PictureElement("C:\\pics\\a.jpg") + TextElement("B") + kRootEnd,
       "A<img src=\"C:\\pics\\a.jpg\">B",
       HtmlBlock("00000078", "A<img src=\"C:\\pics\\a.jpg\">B"),
       "A" + Marker(0) + "B"},
      {"ChineseLines",
       kNiHao + "\r\n" + kShiJie,
       {},
       kRoot + TextElement(kNiHao + "\r\n" + kShiJie) + kRootEnd,
       kNiHao + "<br />" + kShiJie,
       // 6 + 6 + 6 bytes of UTF-8, not 10 characters.
       HtmlBlock("00000069", kNiHaoUtf8 + "<br />" + kShiJieUtf8),
       kNiHao + "\r\n" + kShiJie},
      {"MarkerBeyondPictures",
       "x" + Marker(1) + "y",
       {"p.jpg"},
       kRoot + TextElement("x") + TextElement("y") + kRootEnd,
       "x" + Marker(1) + "y",
       HtmlBlock("00000065", "x[!\xE5\x9B\xBE\xE7\x89\x87:1!]y"),
       // The marker is gone from the QQ payload: only the split remains.
       "xy"},
      {"AdjacentMarkers",
       Marker(0) + Marker(1),
       {"a.png", "b.gif"},
       kRoot + TextElement("") + PictureElement("a.png") + TextElement("") +
           PictureElement("b.gif") + TextElement("") + kRootEnd,
       "<img src=\"a.png\"><img src=\"b.gif\">",
       HtmlBlock("00000085", "<img src=\"a.png\"><img src=\"b.gif\">"),
       Marker(0) + Marker(1)},
      {"SameMarkerTwiceAndAnUrl",
       Marker(0) + kNiHao + Marker(0),
       {"http://h/x.jpg?a=1"},
       kRoot + TextElement("") + PictureElement("http://h/x.jpg?a=1") + TextElement(kNiHao) +
           PictureElement("http://h/x.jpg?a=1") + TextElement("") + kRootEnd,
       "<img src=\"http://h/x.jpg?a=1\">" + kNiHao + "<img src=\"http://h/x.jpg?a=1\">",
       HtmlBlock("00000117", "<img src=\"http://h/x.jpg?a=1\">" + kNiHaoUtf8 +
                                 "<img src=\"http://h/x.jpg?a=1\">"),
       // Each picture element is an entry of its own.
       Marker(0) + kNiHao + Marker(1)},
  };
}

class PayloadTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(PayloadTest, ThreePayloadsAreByteExact) {
  const PayloadCase& c = GetParam();
  MemoryClipboard clipboard;
  TQQRichEdit rich(clipboard);
  rich.Text = c.text;
  rich.Pictures = c.pictures;

  EXPECT_EQ(rich.GetQQFormat(), c.qq);
  EXPECT_EQ(rich.GetHtml(), c.html);
  EXPECT_EQ(rich.GetHtmlFormat(), c.block);

  rich.CopyToClipboard();
  EXPECT_EQ(clipboard.Formats(),
            (std::vector<std::string>{kClipboardText, kClipboardHtml, kClipboardQQRichEdit}));
  EXPECT_EQ(clipboard.RawFormat(kClipboardText), c.text + "\0"s);
  EXPECT_EQ(clipboard.RawFormat(kClipboardQQRichEdit), c.qq);
  EXPECT_EQ(clipboard.RawFormat(kClipboardHtml), c.block);
}

TEST_P(PayloadTest, EachFormatReadsBack) {
  const PayloadCase& c = GetParam();
  TQQRichEdit rich;
  rich.Text = c.text;
  rich.Pictures = c.pictures;
  const std::string qq = rich.GetQQFormat();
  const std::string block = rich.GetHtmlFormat();

  TQQRichEdit fromQQ;
  ASSERT_TRUE(fromQQ.LoadQQFormat(qq));
  EXPECT_EQ(fromQQ.Text, c.qqReadBack);

  // The clipboard hands the block over without its zero byte.
  TQQRichEdit fromHtml;
  fromHtml.DownloadPictures = false;
  ASSERT_TRUE(fromHtml.LoadHtmlFormat(block.substr(0, block.size() - 1)));
  EXPECT_EQ(fromHtml.GetHtml(), c.html);
}

INSTANTIATE_TEST_SUITE_P(Cases, PayloadTest, ::testing::ValuesIn(PayloadCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(QQFormatTest, PiecesAndPicturesComeBackInOrder) {
  TQQRichEdit rich;
  rich.Text = "A" + Marker(0) + Marker(1) + kNiHao + "\r\n" + Marker(0);
  rich.Pictures = {"C:\\a.jpg", "/tmp/b.png"};
  TQQRichEdit copy;
  ASSERT_TRUE(copy.LoadQQFormat(rich.GetQQFormat()));
  // Every picture element gets an entry of its own.
  EXPECT_EQ(copy.Text, "A" + Marker(0) + Marker(1) + kNiHao + "\r\n" + Marker(2));
  EXPECT_EQ(copy.Pictures, (std::vector<std::string>{"C:\\a.jpg", "/tmp/b.png", "C:\\a.jpg"}));
}

TEST(QQFormatTest, ReadingSkipsWhatItDoesNotKnow) {
  TQQRichEdit rich;
  rich.Pictures = {"old"};
  const std::string xml =
      "<QQRichEditFormat><Info version=\"1001\"/><Other>z</Other>"
      "<EditElement type=\"0\"><![CDATA[line1\nline2]]></EditElement>"
      "<EditElement type=\"x\"><![CDATA[no type]]></EditElement>"
      "<EditElement><![CDATA[missing type]]></EditElement>"
      "<EditElement type=\"2\"><![CDATA[type 2]]></EditElement>"
      "<EditElement type=\"0\">plain &amp; text</EditElement>"
      "<EditElement type=\"0\">two<b/>children</EditElement>"
      "<EditElement type=\"0\"></EditElement>"
      "<EditElement type=\"1\" filepath=\"p.jpg\" shortcut=\"\"/>"
      "</QQRichEditFormat>";
  ASSERT_TRUE(rich.LoadQQFormat(xml));
  EXPECT_EQ(rich.Text, "line1\r\nline2plain & text" + Marker(0));
  EXPECT_EQ(rich.Pictures, std::vector<std::string>{"p.jpg"});
}

TEST(QQFormatTest, UnparsableXmlLoadsNothing) {
  for (const std::string xml :
       {"", "plain text", "<QQRichEditFormat><EditElement type=\"0\">", "<a></b>"}) {
    TQQRichEdit rich;
    rich.Text = "before";
    rich.Pictures = {"x"};
    EXPECT_FALSE(rich.LoadQQFormat(xml)) << xml;
    EXPECT_EQ(rich.Text, "");
    EXPECT_TRUE(rich.Pictures.empty());
  }
}

// How the XML itself reads: what counts as text inside a text element, line ends, references,
// which elements count, and which documents are refused.
TEST(QQFormatTest, XmlDocumentsRead) {
  struct Case {
    const char* name;
    std::string xml;
    bool loads;
    std::string text;
    std::vector<std::string> pictures;
  };
  auto raw = [](const std::string& content) {
    return "<EditElement type=\"0\">" + content + "</EditElement>";
  };
  auto doc = [](const std::string& body) { return kRoot + body + kRootEnd; };
  std::string deepOpen;
  std::string deepClose;
  for (int i = 0; i < 5000; ++i) {
    deepOpen += "<a>";
    deepClose += "</a>";
  }
  const std::vector<Case> cases = {
      // A comment or an instruction is not a child: text around it is joined, and alone it
      // leaves the element without text.
      {"CommentsAndInstructions",
       doc(raw("a<!--c-->b") + raw("<!--c-->") + raw("c<?p x?>d")),
       true,
       "abcd",
       {}},
      // White space between tags is not text; inside other text, or written as a reference,
      // it is.
      {"WhiteSpace",
       doc(" \r\n\t" + raw(" <![CDATA[x]]>\r\n ") + "\n " + PictureElement("p") + raw("  ") +
           raw(" y ") + raw("&#32;")),
       true,
       "x" + Marker(0) + " y  ",
       {"p"}},
      // CR LF and a lone CR are line ends, in CDATA too; a CR written as a reference stays.
      {"LineEnds",
       doc(TextElement("a\r\nb\rc\nd") + raw("e\r\nf&#13;g&#10;h")),
       true,
       "a\r\nb\r\nc\r\nde\r\nf\rg\r\nh",
       {}},
      // In an attribute, white space as written is a blank; references keep what they give.
      {"AttributeWhiteSpace",
       doc("<EditElement\ttype=\"1\"\r\nfilepath=\"a\r\nb\tc&#9;d&#13;&#10;e\"/>"),
       true,
       Marker(0),
       {"a b c\td\r\ne"}},
      {"References",
       doc(raw("&lt;&gt;&amp;&quot;&apos;&#x4E2D;&#20013;")),
       true,
       "<>&\"'\xE4\xB8\xAD\xE4\xB8\xAD",
       {}},
      // An element inside a text element spoils it; CDATA and text together are joined.
      {"ElementsInsideText",
       doc(raw("a<b>c</b>d") + raw("<b/>") + raw("<b><c>e</c></b>") + raw("x<![CDATA[y]]>z")),
       true,
       "xyz",
       {}},
      {"EmptyCdataIsText", doc(TextElement("") + raw("")), true, "", {}},
      // Only children of the root named EditElement, without a prefix, count.
      {"WhichElementsCount",
       doc("<Other>z</Other><Info/>" + raw("x") + "<Other type=\"0\">q</Other>" +
           "<q:EditElement type=\"0\">y</q:EditElement>" +
           "<EditElement q:type=\"1\" filepath=\"p\"/><a>" + raw("inner") + "</a>"),
       true,
       "x",
       {}},
      // The type as written in decimal, the first of two attributes of one name.
      {"AttributeForms",
       doc("<EditElement type=\"&#49;\" filepath=\"a\"/><EditElement type=\" 1\" filepath=\"n\"/>"
           "<EditElement type=\"+1\" filepath=\"n\"/><EditElement type='1' filepath='b\"c'/>"
           "<EditElement type=\"1\" type=\"0\" filepath=\"d\" filepath=\"e\"/>"
           "<EditElement type=\"1\"/>"),
       true,
       Marker(0) + Marker(1) + Marker(2) + Marker(3),
       {"a", "b\"c", "d", ""}},
      {"DeclarationAndDeepNesting",
       "<?xml version=\"1.0\" encoding=\"gbk\"?>\r\n" +
           doc(deepOpen + raw("inner") + deepClose + raw("x")),
       true,
       "x",
       {}},
      {"DeepRoot", deepOpen + raw("x") + deepClose, true, "", {}},
      // A zero byte ends the document: a clipboard format may carry one after it.
      {"ZeroByteAfterTheDocument", doc(raw("x")) + "\0junk"s, true, "x", {}},
      {"ZeroByteInside", doc(raw("a\0b"s)), false, "", {}},
      // Malformed markup.
      {"InstructionWithoutTarget", doc(raw("a<? b?>c")), false, "", {}},
      {"UnquotedAttribute", doc("<EditElement type=1 filepath=\"p\"/>"), false, "", {}},
      {"AttributesRunTogether", doc("<EditElement type=\"1\"filepath=\"p\"/>"), false, "", {}},
      {"BadAttributeName", doc("<EditElement |type=\"0\">x</EditElement>"), false, "", {}},
      // Documents that are not well-formed, or that bring a document type, are refused as a
      // whole: the clipboard's HTML or plain text is read in their place.
      {"DocumentType", "<!DOCTYPE QQRichEditFormat>" + doc(raw("x")), false, "", {}},
      {"TextOutsideTheRoot", "junk" + doc(raw("x")), false, "", {}},
      {"SecondRoot", doc(raw("x")) + doc(raw("y")), false, "", {}},
      {"BareAmpersand", doc(raw("a & b")), false, "", {}},
      {"UnknownEntity", doc(raw("a&nbsp;b")), false, "", {}},
      {"BadReferenceInAttribute",
       doc("<EditElement type=\"1\" filepath=\"a&#1E;\"/>"),
       false,
       "",
       {}},
  };
  for (const Case& c : cases) {
    TQQRichEdit rich;
    rich.Text = "before";
    rich.Pictures = {"x"};
    EXPECT_EQ(rich.LoadQQFormat(c.xml), c.loads) << c.name;
    EXPECT_EQ(rich.Text, c.text) << c.name;
    EXPECT_EQ(rich.Pictures, c.pictures) << c.name;
  }
}

// Texts and paths that would end a CDATA section or an attribute early: every ordinary byte
// stays, the document stays well-formed and reads back to the same content.
TEST(QQFormatTest, NoTextOrPathBreaksTheDocument) {
  struct Case {
    std::string text;
    std::string path;
    std::string expectedXml;
  };
  const std::vector<Case> cases = {
      {"a]]>b" + Marker(0), "p.jpg",
       kRoot + TextElement("a]]]]><![CDATA[>b") + PictureElement("p.jpg") + TextElement("") +
           kRootEnd},
      // A double-byte character whose trail byte is "]" followed by "]>".
      {"\x81]]>" + Marker(0) + "]]", "p.jpg",
       kRoot + TextElement("\x81]]]]><![CDATA[>") + PictureElement("p.jpg") + TextElement("]]") +
           kRootEnd},
      {Marker(0), "C:\\x\"y\\a&b<c>.jpg",
       kRoot + TextElement("") + PictureElement("C:\\x&quot;y\\a&amp;b&lt;c>.jpg") +
           TextElement("") + kRootEnd},
      {Marker(0), "line\r\nbreak\tand tab",
       kRoot + TextElement("") + PictureElement("line&#13;&#10;break&#9;and tab") +
           TextElement("") + kRootEnd},
      {"]]>" + Marker(0) + "x\" shortcut=\"evil]]><EditElement type=\"1\" filepath=\"z\"/>", "a",
       kRoot + TextElement("]]]]><![CDATA[>") + PictureElement("a") +
           TextElement("x\" shortcut=\"evil]]]]><![CDATA[><EditElement type=\"1\" "
                       "filepath=\"z\"/>") +
           kRootEnd},
  };
  for (const Case& c : cases) {
    TQQRichEdit rich;
    rich.Text = c.text;
    rich.Pictures = {c.path};
    const std::string xml = rich.GetQQFormat();
    EXPECT_EQ(xml, c.expectedXml);

    TQQRichEdit copy;
    ASSERT_TRUE(copy.LoadQQFormat(xml)) << xml;
    EXPECT_EQ(copy.Text, c.text);
    EXPECT_EQ(copy.Pictures, std::vector<std::string>{c.path});
  }
}

// A zero byte, which pasted HTML may hold in a picture's address, has no place in XML: it is
// left out, and the rest of the document still reads.
TEST(QQFormatTest, ZeroBytesAreLeftOut) {
  TQQRichEdit rich;
  ASSERT_TRUE(rich.LoadHtml("a\0b<img src=\"http\0s://x/p\0.jpg\">"s));
  const std::string xml = rich.GetQQFormat();
  EXPECT_EQ(xml, kRoot + TextElement("ab") + PictureElement("https://x/p.jpg") + TextElement("") +
                     kRootEnd);
  TQQRichEdit copy;
  ASSERT_TRUE(copy.LoadQQFormat(xml));
  EXPECT_EQ(copy.Text, "ab" + Marker(0));
  EXPECT_EQ(copy.Pictures, std::vector<std::string>{"https://x/p.jpg"});
}

// Addresses come from outside HTML: neither a quote nor a marker inside one may end the
// attribute, and a marker is replaced only as written for its picture.
TEST(HtmlTest, PictureAddressesCannotBreakTheImgElement) {
  TQQRichEdit rich;
  rich.Text = Marker(0) + Marker(1) + kMarkerStart + "01!]";
  rich.Pictures = {"a\" onerror=\"x.jpg" + Marker(1), "b.jpg"};
  EXPECT_EQ(rich.GetHtml(), "<img src=\"a&quot; onerror=&quot;x.jpg" + Marker(1) +
                                "\"><img src=\"b.jpg\">" + kMarkerStart + "01!]");
}

TEST(HtmlTest, LoadHtmlMakesLinesMarkersAndTrimmedText) {
  TQQRichEdit rich;
  rich.DownloadPictures = false;
  const std::string html =
      "  <div>\r\n<p>First&nbsp;line</p><p></p>\n\n<P>Second<BR>third<br/>"
      "<img class=\"a\" src=\"C:\\pics\\a.jpg\" alt=x><span>&lt;tag&gt;</span>"
      "<IMG SRC='C:\\pics\\b.png'><img src=\"C:\\pics\\a.jpg\"></P><div></div>  ";
  ASSERT_TRUE(rich.LoadHtml(html));
  // The second tag for a.jpg differs in its text from the first, so it gets an entry of its own.
  EXPECT_EQ(rich.Text, "First line\r\nSecond\r\nthird\r\n" + Marker(0) + Marker(1) + Marker(2));
  EXPECT_EQ(rich.Pictures,
            (std::vector<std::string>{"C:\\pics\\a.jpg", "C:\\pics\\b.png", "C:\\pics\\a.jpg"}));
}

TEST(HtmlTest, IdenticalImageTagsShareOnePicture) {
  TQQRichEdit rich;
  rich.DownloadPictures = false;
  ASSERT_TRUE(rich.LoadHtml("<img src=\"x.jpg\">mid<img src=\"x.jpg\">"));
  EXPECT_EQ(rich.Text, Marker(0) + "mid" + Marker(0));
  EXPECT_EQ(rich.Pictures, std::vector<std::string>{"x.jpg"});
}

TEST(HtmlTest, BrokenBlockOffsetsLoadNothing) {
  const std::string body = "<b>x</b>";
  const std::vector<std::string> blocks = {
      "Version:0.9\r\nEndHTML:00000059\r\n" + body,
      "Version:0.9\r\nStartHTML:00000051\r\n" + body,
      "Version:0.9\r\nStartHTML:abc\r\nEndHTML:00000059\r\n" + body,
      "Version:0.9\r\nStartHTML:00000040\r\nEndHTML:00000030\r\n" + body,
      "Version:0.9\r\nStartHTML:00000051\r\nEndHTML:00000999\r\n" + body,
      "Version:0.9\r\nStartHTML:99999999999999999999999\r\nEndHTML:00000059\r\n" + body,
  };
  for (const std::string& block : blocks) {
    TQQRichEdit rich;
    EXPECT_FALSE(rich.LoadHtmlFormat(block)) << block;
  }
  TQQRichEdit rich;
  EXPECT_TRUE(
      rich.LoadHtmlFormat("Version:0.9\r\nStartHTML:00000051\r\nEndHTML:00000059\r\n" + body));
  EXPECT_EQ(rich.Text, "x");
}

TEST(ClipboardTest, QQFormatWinsThenHtmlThenText) {
  MemoryClipboard clipboard;
  TQQRichEdit rich(clipboard);
  rich.DownloadPictures = false;
  const std::string qq = kRoot + TextElement("from qq") + kRootEnd;
  const std::string block = HtmlBlock("00000060", "from html");

  clipboard.SetFormats(
      {{kClipboardText, "from text\0"s}, {kClipboardQQRichEdit, qq}, {kClipboardHtml, block}});
  EXPECT_TRUE(rich.LoadFromClipboard());
  EXPECT_EQ(rich.Text, "from qq");

  clipboard.SetFormats({{kClipboardText, "from text\0"s},
                        {kClipboardQQRichEdit, "<broken"},
                        {kClipboardHtml, block}});
  EXPECT_TRUE(rich.LoadFromClipboard());
  EXPECT_EQ(rich.Text, "from html");

  rich.Pictures = {"stale"};
  clipboard.SetFormats(
      {{kClipboardText, "from text\0"s}, {kClipboardHtml, "Version:0.9\r\nStartHTML:x\r\n"}});
  EXPECT_TRUE(rich.LoadFromClipboard());
  EXPECT_EQ(rich.Text, "from text");
  EXPECT_TRUE(rich.Pictures.empty());

  clipboard.SetFormats({});
  EXPECT_FALSE(rich.LoadFromClipboard());
  EXPECT_EQ(rich.Text, "");
}

TEST(ClipboardTest, CopiedContentPastesBackWithItsPictures) {
  MemoryClipboard clipboard;
  TQQRichEdit rich(clipboard);
  rich.Text = kNiHao + "\r\n" + Marker(0) + "]]>";
  rich.Pictures = {"/home/u/Images/2024-01-02/101112123.jpg"};
  rich.CopyToClipboard();

  TQQRichEdit pasted(clipboard);
  ASSERT_TRUE(pasted.LoadFromClipboard());
  EXPECT_EQ(pasted.Text, rich.Text);
  EXPECT_EQ(pasted.Pictures, rich.Pictures);
}

// Content made without a clipboard has none to fall back on: using one is a fault, not a copy
// that silently goes nowhere.
TEST(ClipboardTest, ContentWithoutAClipboardRefusesToCopyOrPaste) {
  TQQRichEdit rich;
  rich.Text = kNiHao;
  EXPECT_THROW(rich.CopyToClipboard(), std::logic_error);
  EXPECT_THROW(rich.LoadFromClipboard(), std::logic_error);
  EXPECT_EQ(rich.Text, kNiHao);
}

TEST(MarkerTest, SetTextKeepsThePictures) {
  TQQRichEdit rich;
  rich.Pictures = {"a.jpg"};
  rich.SetText("new " + PictureMarker(0));
  EXPECT_EQ(rich.GetText(), "new " + Marker(0));
  EXPECT_EQ(rich.Pictures, std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(PictureMarker(12), kMarkerStart + "12!]");
}

}  // namespace
}  // namespace ravonde
