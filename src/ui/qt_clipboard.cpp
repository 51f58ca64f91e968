/*
 * Carries the program's ANSI text, HTML blocks and RGBA bitmaps to and from Qt's clipboard. A
 * write gathers everything into one QMimeData: the raw bytes under each format's own name, plus a
 * standard text or HTML twin. A read asks for the exact name first and then falls back to what
 * other programs offer. The clipboard work of each method goes through OnUiThread, which hands the
 * result back to a calling worker.
 */
#include "ui/qt_clipboard.h"
#include "ui/qt_dispatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QStringDecoder>
#include <QThread>
#include <cstring>

#include "base/ui_dispatcher.h"
#include "sending/qq_rich_edit.h"
#include "ui/qt_text.h"

namespace ravonde {
namespace {

// QClipboard belongs to the user-interface thread.
template <typename Fn>
auto OnUiThread(Fn fn) {
  if (QThread::currentThread() == qApp->thread()) return fn();
  // The result type must be default-constructible and assignable, because the other thread fills
  // it in. Capturing by reference holds since RunBlocking returns only after the lambda has run.
  decltype(fn()) result{};
  QtDispatcher().RunBlocking([&] { result = fn(); });
  return result;
}

QByteArray Bytes(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// HTML that a browser or another program of this system copied: "text/html", UTF-16 when its
// type or a byte-order mark says so (as some browsers write it), else UTF-8.
std::optional<std::string> OtherProgramsHtml(const QMimeData& data) {
  // The first matching type decides the answer; "text/html;charset=utf-16" matches by its prefix
  // and is decoded as UTF-16.
  for (const QString& type : data.formats()) {
    if (type != QLatin1String("text/html") && !type.startsWith(QLatin1String("text/html;"))) {
      continue;
    }
    const QByteArray bytes = data.data(type);
    const bool utf16 = type.contains(QLatin1String("utf-16"), Qt::CaseInsensitive) ||
                       bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    QString html;
    if (utf16) {
      // Without a big-endian mark, little-endian is assumed, also when only the type's name says
      // UTF-16.
      QStringDecoder decode(bytes.startsWith("\xFE\xFF") ? QStringDecoder::Utf16BE
                                                         : QStringDecoder::Utf16LE);
      html = decode(bytes);
    } else {
      html = QString::fromUtf8(bytes);
    }
    if (!html.isEmpty() && html.front() == QChar(0xFEFF)) html.remove(0, 1);
    // A document ends at its first zero, as a clipboard block does.
    html.truncate(html.indexOf(QChar(0)) < 0 ? html.size() : html.indexOf(QChar(0)));
    const QByteArray utf8 = html.toUtf8();
    return std::string(UpToZero(HtmlFormatBlock(std::string_view(utf8.constData(), utf8.size()))));
  }
  return std::nullopt;
}

}  // namespace

bool QtClipboard::SetFormats(const std::vector<ClipboardItem>& items) {
  return OnUiThread([&] {
    auto* data = new QMimeData;
    bool all = true;
    for (const ClipboardItem& item : items) {
      // An item without a name is left out and turns the answer to false, but the others still
      // reach the clipboard.
      if (item.format.empty()) {
        all = false;
        continue;
      }
      data->setData(QString::fromStdString(item.format), Bytes(item.bytes));
      if (item.format == kClipboardText) {
        data->setText(FromAnsi(std::string(UpToZero(item.bytes))));
      } else if (item.format == kClipboardHtml) {
        if (std::optional<std::string_view> html = HtmlOfClipboardBlock(item.bytes)) {
          data->setHtml(QString::fromUtf8(Bytes(UpToZero(*html))));
        }
      }
    }
    // The clipboard takes ownership of data and drops its previous content, so formats that belong
    // together must come in one call.
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    return all;
  });
}

std::optional<std::string> QtClipboard::GetFormat(const std::string& format) {
  return OnUiThread([&]() -> std::optional<std::string> {
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (data == nullptr) return std::nullopt;
    const QString name = QString::fromStdString(format);
    // The exact name goes first, so what SetFormats stored wins over the text and HTML fallbacks
    // below.
    if (data->hasFormat(name)) {
      QByteArray bytes = data->data(name);
      return std::string(UpToZero(std::string_view(bytes.constData(), bytes.size())));
    }
    if (format == kClipboardHtml) return OtherProgramsHtml(*data);
    // Text that another program copied comes as UTF-8 text only.
    if (format == kClipboardText && data->hasText()) return ToAnsi(data->text());
    return std::nullopt;
  });
}

bool QtClipboard::SetBitmap(const Bitmap& bitmap) {
  // QImage reads the buffer without knowing its length, so the size must fit exactly: 2 by 3
  // pixels need 24 bytes.
  if (bitmap.empty() ||
      bitmap.rgba.size() != static_cast<size_t>(bitmap.width) * bitmap.height * 4) {
    return false;
  }
  return OnUiThread([&] {
    // This image only borrows the caller's pixels; copy() below gives the clipboard its own, which
    // outlive the bitmap.
    QImage image(bitmap.rgba.data(), bitmap.width, bitmap.height, bitmap.width * 4,
                 QImage::Format_RGBA8888);
    auto* data = new QMimeData;
    data->setImageData(image.copy());
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    return true;
  });
}

std::optional<Bitmap> QtClipboard::GetBitmap() {
  return OnUiThread([]() -> std::optional<Bitmap> {
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasImage()) return std::nullopt;
    QImage image =
        qvariant_cast<QImage>(data->imageData()).convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return std::nullopt;
    Bitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    bitmap.rgba.resize(static_cast<size_t>(bitmap.width) * bitmap.height * 4);
    // Bitmap rows are packed, while a QImage may pad its lines, hence the copy by row: at width 3,
    // row 2 starts at byte 24.
    for (int y = 0; y < bitmap.height; ++y) {
      std::memcpy(bitmap.rgba.data() + static_cast<size_t>(y) * bitmap.width * 4,
                  image.constScanLine(y), static_cast<size_t>(bitmap.width) * 4);
    }
    return bitmap;
  });
}

}  // namespace ravonde
