#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "platform/clipboard.h"

namespace ravonde {

class TNetImage;

// The marker that stands for picture `index` in a rich text: "[!图片:" index "!]" (ANSI).
std::string PictureMarker(size_t index);
// The HTML clipboard block of a document in UTF-8: a 51-byte header with its offsets, the
// document, one zero byte.
std::string HtmlFormatBlock(std::string_view utf8Html);

// The program's rich content: a text in which every picture stands as a marker, and the
// pictures, which it moves through the clipboard in three formats at once (the standard text,
// QQ's own rich-edit XML and the HTML clipboard format) and reads back from the clipboard and
// from HTML. Used on the user-interface thread only.
class TQQRichEdit {
 public:
  // Text only: copying to or loading from a clipboard is a fault (std::logic_error), and
  // pictures stay addresses.
  TQQRichEdit();
  // With a clipboard; pictures stay addresses.
  explicit TQQRichEdit(Clipboard& clipboard);
  // With the context's clipboard; pictures are downloaded through the context into the folder
  // "Images" of its program folder. The context's objects outlive this one.
  explicit TQQRichEdit(const Context& context);
  ~TQQRichEdit();
  TQQRichEdit(const TQQRichEdit&) = delete;
  TQQRichEdit& operator=(const TQQRichEdit&) = delete;

  // ANSI text, lines separated by CR LF; marker N stands for Pictures[N].
  std::string Text;
  // Local file paths, or addresses while a picture has not been downloaded.
  std::vector<std::string> Pictures;
  // Whether LoadHtml starts downloads of "http://" pictures (with a context only).
  bool DownloadPictures = true;

  const std::string& GetText() const { return Text; }
  // Replaces the text and keeps the pictures.
  void SetText(const std::string& text) { Text = text; }

  // The text with "<br />" for line breaks and img elements for the markers of known pictures.
  std::string GetHtml() const;
  // The HTML clipboard block: a 51-byte header, the HTML in UTF-8, one zero byte.
  std::string GetHtmlFormat() const;
  // QQ's rich-edit XML (ANSI, no declaration).
  std::string GetQQFormat() const;

  // Puts the text (with its zero byte), the QQ XML and the HTML block on the clipboard.
  void CopyToClipboard();
  // Reads the QQ XML, else the HTML block, else the plain text from the clipboard; false when
  // none of them could be read.
  bool LoadFromClipboard();
  // Replaces the content with what an HTML fragment holds; "http://" pictures are downloaded
  // and replaced by local files as they arrive. False, with the content empty, for markup the
  // pattern engine gives up on.
  bool LoadHtml(const std::string& html);
  // Reads an HTML clipboard block; false when its offsets are missing or inconsistent.
  bool LoadHtmlFormat(const std::string& block);
  // Reads QQ's rich-edit XML; false when it does not parse.
  bool LoadQQFormat(const std::string& xml);

  // Completion of a picture download started by LoadHtml: stores the picture under "Images" in
  // its own format and puts the file's path in place of the address it was started for.
  void PictureLoaded(TNetImage& sender);

 private:
  bool ReadHtml(const std::string& html);
  Clipboard& clipboard() const;
  void StartDownload(const std::string& url, int index);

  Clipboard* clipboard_ = nullptr;
  std::optional<Context> context_;
  // Downloads still running when this object goes away find the token gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ravonde
