#include "ui/qt_clipboard.h"
#include "ui/qt_dispatcher.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QThread>
#include <cstring>

#include "base/ui_dispatcher.h"
#include "ui/qt_text.h"

namespace ravonde {
namespace {

// QClipboard belongs to the user-interface thread.
template <typename Fn>
auto OnUiThread(Fn fn) {
  if (QThread::currentThread() == qApp->thread()) return fn();
  decltype(fn()) result{};
  QtDispatcher().RunBlocking([&] { result = fn(); });
  return result;
}

QByteArray Bytes(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

bool QtClipboard::SetFormats(const std::vector<ClipboardItem>& items) {
  return OnUiThread([&] {
    auto* data = new QMimeData;
    bool all = true;
    for (const ClipboardItem& item : items) {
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
    QApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    return all;
  });
}

std::optional<std::string> QtClipboard::GetFormat(const std::string& format) {
  return OnUiThread([&]() -> std::optional<std::string> {
    const QMimeData* data = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (data == nullptr) return std::nullopt;
    const QString name = QString::fromStdString(format);
    if (data->hasFormat(name)) {
      QByteArray bytes = data->data(name);
      return std::string(UpToZero(std::string_view(bytes.constData(), bytes.size())));
    }
    // Text that another program copied comes as UTF-8 text only.
    if (format == kClipboardText && data->hasText()) return ToAnsi(data->text());
    return std::nullopt;
  });
}

bool QtClipboard::SetBitmap(const Bitmap& bitmap) {
  if (bitmap.empty() ||
      bitmap.rgba.size() != static_cast<size_t>(bitmap.width) * bitmap.height * 4) {
    return false;
  }
  return OnUiThread([&] {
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
    for (int y = 0; y < bitmap.height; ++y) {
      std::memcpy(bitmap.rgba.data() + static_cast<size_t>(y) * bitmap.width * 4,
                  image.constScanLine(y), static_cast<size_t>(bitmap.width) * 4);
    }
    return bitmap;
  });
}

}  // namespace ravonde
