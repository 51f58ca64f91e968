#include "sending/qq_rich_edit.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "base/ascii.h"
#include "base/codepage.h"
#include "base/file_path.h"
#include "base/regex.h"
#include "base/text_helpers.h"
#include "base/xml_scanner.h"
#include "platform/folders.h"
#include "platform/native_paths.h"
#include "platform/system_log.h"
#include "sending/net_image.h"

namespace ravonde {
namespace {

const std::string& MarkerPrefix() {
  static const std::string prefix = Ansi("[!图片:");
  return prefix;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  size_t pos = 0;
  while ((pos = text.find(what, pos)) != std::string::npos) {
    text.replace(pos, what.size(), with);
    pos += with.size();
  }
}

template <typename Int>
std::optional<Int> ReadDecimal(std::string_view digits) {
  Int value{};
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Blanks and control characters (every byte up to the blank).
// A CDATA section ends at the first "]]>": such a sequence inside the text is split over two
// sections, which every reader joins again.
void AppendCdataContent(std::string& out, std::string_view text) {
  // XML cannot hold a zero byte, not even as a reference: it is left out.
  std::string kept(text);
  std::erase(kept, '\0');
  text = kept;
  size_t pos = 0;
  for (;;) {
    size_t found = text.find("]]>", pos);
    if (found == std::string_view::npos) break;
    out.append(text.substr(pos, found + 2 - pos));
    out.append("]]><![CDATA[");
    pos = found + 2;
  }
  out.append(text.substr(pos));
}

// A double-quoted attribute value: the characters that would end it, start markup or be
// normalised away by the reader are written as references.
void AppendAttributeValue(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      case '"':
        out.append("&quot;");
        break;
      case '&':
        out.append("&amp;");
        break;
      case '<':
        out.append("&lt;");
        break;
      case '\t':
        out.append("&#9;");
        break;
      case '\n':
        out.append("&#10;");
        break;
      case '\r':
        out.append("&#13;");
        break;
      case '\0':
        break;  // XML cannot hold it, not even as a reference
      default:
        out.push_back(c);
    }
  }
}

// A marker found in a text: where it starts and ends and the number it holds.
struct MarkerMatch {
  size_t begin = 0;
  size_t end = 0;
  std::string_view digits;
};

// The first "[!图片:" digits "!]" at or after `from`, scanning bytes as the marker pattern does.
std::optional<MarkerMatch> FindMarker(std::string_view text, size_t from) {
  const std::string& prefix = MarkerPrefix();
  for (size_t pos = text.find(prefix, from); pos != std::string_view::npos;
       pos = text.find(prefix, pos + 1)) {
    size_t digitsBegin = pos + prefix.size();
    size_t digitsEnd = digitsBegin;
    while (digitsEnd < text.size() && IsDigit(text[digitsEnd])) ++digitsEnd;
    if (digitsEnd == digitsBegin || text.substr(digitsEnd, 2) != "!]") continue;
    return MarkerMatch{pos, digitsEnd + 2, text.substr(digitsBegin, digitsEnd - digitsBegin)};
  }
  return std::nullopt;
}

// Writes the picture's bytes as they came to a new file under "Images", named with the extension
// of its format. The path written, or empty when no file could be written.
std::string WritePictureFile(const std::string& programFolder, const DecodedPicture& picture) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::string path = NewPictureFileName(programFolder);
    path.replace(path.size() - 4, 4, PictureExtension(picture.format));
    // Exclusive creation: a name taken by a picture of another format in the same millisecond
    // is not overwritten.
    std::FILE* file = OpenFile(path, "wbx");
    if (file == nullptr) {
      if (errno != EEXIST) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    bool written =
        std::fwrite(picture.bytes.data(), 1, picture.bytes.size(), file) == picture.bytes.size();
    written = std::fclose(file) == 0 && written;
    if (written) return path;
    std::error_code removeError;
    std::filesystem::remove(FilePath(path), removeError);
    return {};
  }
  return {};
}

}  // namespace

std::string PictureMarker(size_t index) {
  return MarkerPrefix() + std::to_string(index) + "!]";
}

TQQRichEdit::TQQRichEdit() = default;

TQQRichEdit::TQQRichEdit(Clipboard& clipboard) : clipboard_(&clipboard) {}

TQQRichEdit::TQQRichEdit(const Context& context)
    : clipboard_(&context.clipboard), context_(context) {}

TQQRichEdit::~TQQRichEdit() = default;

Clipboard& TQQRichEdit::clipboard() const {
  if (clipboard_ == nullptr) throw std::logic_error("rich content made without a clipboard");
  return *clipboard_;
}

std::string TQQRichEdit::GetHtml() const {
  std::string text = Text;
  ReplaceAll(text, "\r\n", "<br />");
  // One pass over the text: an address that looks like a marker is never replaced in turn.
  std::string html;
  size_t copied = 0;
  size_t from = 0;
  while (std::optional<MarkerMatch> marker = FindMarker(text, from)) {
    from = marker->end;
    // Marker N as written for picture N: no leading zeros.
    if (marker->digits.size() > 1 && marker->digits.front() == '0') continue;
    std::optional<int> index = ReadDecimal<int>(marker->digits);
    if (!index || static_cast<size_t>(*index) >= Pictures.size()) continue;
    // A double quote inside the address would end the attribute.
    std::string source = Pictures[static_cast<size_t>(*index)];
    ReplaceAll(source, "\"", "&quot;");
    html.append(text, copied, marker->begin - copied);
    html += "<img src=\"" + source + "\">";
    copied = marker->end;
  }
  html.append(text, copied);
  return html;
}

std::string HtmlFormatBlock(std::string_view utf8) {
  char header[64];
  int length =
      std::snprintf(header, sizeof header, "Version:0.9\r\nStartHTML:%.8d\r\nEndHTML:%.8d\r\n", 51,
                    static_cast<int>(51 + utf8.size()));
  std::string block(header, static_cast<size_t>(length));
  block += utf8;
  block.push_back('\0');
  return block;
}

std::string TQQRichEdit::GetHtmlFormat() const {
  return HtmlFormatBlock(AnsiToUtf8Text(GetHtml()));
}

std::string TQQRichEdit::GetQQFormat() const {
  std::string xml =
      "<QQRichEditFormat><Info version=\"1001\"></Info><EditElement type=\"0\"><![CDATA[";
  std::string_view text = Text;
  size_t pieceBegin = 0;
  size_t from = 0;
  while (std::optional<MarkerMatch> marker = FindMarker(text, from)) {
    AppendCdataContent(xml, text.substr(pieceBegin, marker->begin - pieceBegin));
    xml += "]]></EditElement>";
    std::optional<int> index = ReadDecimal<int>(marker->digits);
    if (index && *index >= 0 && static_cast<size_t>(*index) < Pictures.size()) {
      xml += "<EditElement type=\"1\" filepath=\"";
      AppendAttributeValue(xml, Pictures[static_cast<size_t>(*index)]);
      xml += "\" shortcut=\"\"></EditElement>";
    }
    xml += "<EditElement type=\"0\"><![CDATA[";
    pieceBegin = from = marker->end;
  }
  AppendCdataContent(xml, text.substr(pieceBegin));
  xml += "]]></EditElement></QQRichEditFormat>";
  return xml;
}

void TQQRichEdit::CopyToClipboard() {
  std::string text = Text;
  text.push_back('\0');
  clipboard().SetFormats({{kClipboardText, text},
                          {kClipboardQQRichEdit, GetQQFormat()},
                          {kClipboardHtml, GetHtmlFormat()}});
}

bool TQQRichEdit::LoadFromClipboard() {
  Clipboard& board = clipboard();
  Text.clear();
  Pictures.clear();
  bool loaded = false;
  if (std::optional<std::string> xml = board.GetFormat(kClipboardQQRichEdit)) {
    loaded = LoadQQFormat(*xml);
  }
  if (!loaded) {
    if (std::optional<std::string> block = board.GetFormat(kClipboardHtml)) {
      loaded = LoadHtmlFormat(*block);
    }
  }
  if (!loaded) {
    if (std::optional<std::string> text = board.GetFormat(kClipboardText)) {
      Text = *text;
      loaded = true;
    }
  }
  return loaded;
}

bool TQQRichEdit::LoadQQFormat(const std::string& xml) {
  Text.clear();
  Pictures.clear();
  // The GBK bytes pass through as they are. A zero byte, which XML cannot hold, ends the
  // document: a clipboard format may carry one after it.
  const std::string_view document(xml.data(), std::min(xml.size(), xml.find('\0')));
  // The document is in memory already: no token or nesting can outgrow it.
  const XmlScanner::Limits limits{
      .depth = xml.size() + 1, .token = xml.size() + 1, .normalize = true, .localNames = false};
  XmlScanner scanner(XmlScanner::Whole(document), limits);
  // Taken only once the whole document has been read: one that does not parse loads nothing.
  std::string text;
  std::vector<std::string> pictures;
  // The text element being read (a child of the root): it counts with at least one piece of
  // text and nothing but text inside.
  bool inTextElement = false;
  bool hasText = false;
  bool onlyText = true;
  std::string piece;
  for (;;) {
    switch (scanner.Next()) {
      case XmlScanner::Event::kError:
        return false;
      case XmlScanner::Event::kDone:
        Text = std::move(text);
        Pictures = std::move(pictures);
        return true;
      case XmlScanner::Event::kStart: {
        if (!scanner.AttributesWellFormed()) return false;
        if (scanner.Depth() != 2) {
          onlyText = false;
          break;
        }
        std::string value;
        std::optional<int> type;
        if (scanner.Name() == "EditElement" && scanner.Attribute("type", value)) {
          type = ReadDecimal<int>(value);
        }
        inTextElement = type == 0;
        hasText = false;
        onlyText = true;
        piece.clear();
        if (type == 1) {
          std::string path;
          scanner.Attribute("filepath", path);
          pictures.push_back(path);
          text += PictureMarker(pictures.size() - 1);
        }
        break;
      }
      case XmlScanner::Event::kText:
        // White space between tags is not text; a text split over several CDATA sections is
        // joined.
        if (scanner.Depth() == 2 && inTextElement && !scanner.Blank()) {
          hasText = true;
          piece += scanner.Text();
        }
        break;
      case XmlScanner::Event::kEnd:
        if (scanner.Depth() == 1 && inTextElement && hasText && onlyText) {
          ReplaceAll(piece, "\n", "\r\n");
          text += piece;
        }
        if (scanner.Depth() == 1) inTextElement = false;
        break;
    }
  }
}

bool TQQRichEdit::LoadHtmlFormat(const std::string& block) {
  std::optional<int64_t> start = ReadDecimal<int64_t>(RegexMatch(block, "StartHTML:(\\d+)", 1));
  std::optional<int64_t> end = ReadDecimal<int64_t>(RegexMatch(block, "EndHTML:(\\d+)", 1));
  if (!start || !end || *end < *start || *end > static_cast<int64_t>(block.size())) return false;
  std::string_view html = std::string_view(block).substr(static_cast<size_t>(*start),
                                                         static_cast<size_t>(*end - *start));
  return LoadHtml(Utf8ToAnsiText(html));
}

bool TQQRichEdit::LoadHtml(const std::string& html) {
  try {
    return ReadHtml(html);
  } catch (const RegexError& error) {
    // Markup the pattern engine gives up on (pasted from anywhere) is not taken half read.
    WriteSystemLog("loadHTML", error.what(), SystemLogType::kWarning);
    Text.clear();
    Pictures.clear();
    return false;
  }
}

bool TQQRichEdit::ReadHtml(const std::string& html) {
  Text.clear();
  Pictures.clear();
  std::string t = html;
  ReplaceAll(t, "\r", "");
  ReplaceAll(t, "\n", "");
  t = RegexReplace(t, "<br.*?>", "\r\n");
  t = RegexReplace(t, "</p.*?>", "\r\n");
  t = RegexReplace(t, "<div.*?>", "\r\n");

  static constexpr const char* kImgPattern = "(?i)<img .*?src=['\"](.+?)['\"].*?>";
  for (;;) {
    std::string tag = RegexMatch(t, kImgPattern);
    if (tag.empty()) break;
    std::string source = RegexMatch(t, kImgPattern, 1);
    Pictures.push_back(source);
    const size_t index = Pictures.size() - 1;
    // Identical tags share one picture.
    ReplaceAll(t, tag, PictureMarker(index));
    if (LowerAscii(source.substr(0, 7)) == "http://")
      StartDownload(source, static_cast<int>(index));
  }

  t = HtmlToText(t);
  while (t.find("\r\n\r\n") != std::string::npos) ReplaceAll(t, "\r\n\r\n", "\r\n");
  Text = Trim(t);
  return true;
}

void TQQRichEdit::StartDownload(const std::string& url, int index) {
  if (!DownloadPictures || !context_) return;
  std::weak_ptr<bool> alive = alive_;
  auto worker = std::make_unique<TNetImage>(*context_, url, [this, alive](TNetImage& sender) {
    if (alive.lock()) PictureLoaded(sender);
  });
  worker->Tag = index;
  TNetImage::Start(std::move(worker));
}

void TQQRichEdit::PictureLoaded(TNetImage& sender) {
  if (sender.Status != 200 || !sender.Picture) return;
  // Only the entry the download was started for: a list loaded since may hold another picture
  // at that index, or no longer have it.
  if (sender.Tag < 0 || static_cast<size_t>(sender.Tag) >= Pictures.size()) return;
  std::string& entry = Pictures[static_cast<size_t>(sender.Tag)];
  if (entry != sender.Url) return;
  std::string path;
  try {
    path = WritePictureFile(ProgramFolder(context_->settings), *sender.Picture);
  } catch (const std::exception&) {
    // No folder for it: the entry keeps its address, as after a failed download.
    return;
  }
  // The entry is ANSI text like the other pictures of the content.
  if (!path.empty()) entry = Utf8ToAnsiText(path);
}

}  // namespace ravonde
