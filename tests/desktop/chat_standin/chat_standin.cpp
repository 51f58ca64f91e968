// A stand-in for the chat clients that group sending drives, for the window tests.
//
//   chat-standin --qq GROUP --record FILE
//     a classic QQ chat window (class "TXGuiFoundation") titled GROUP, its input focused, as
//     opening a QQ shortcut brings it up;
//   chat-standin --qq-nt GROUP --record FILE
//     the same as QQ NT shows it: class "Chrome_WidgetWin_1", titled GROUP;
//   chat-standin --wechat --record FILE
//     a WeChat 3.9 main window (class "WeChatMainWndForPC", title "微信") with a search box, a
//     first search result and a message input at the places the sender clicks; a search
//     renames the window;
//   chat-standin --wechat4 [--title TITLE] [--result X,Y] --record FILE
//     a WeChat 4 main window (class "Qt51514QWindowIcon", title "微信" or TITLE) with the three
//     places of that generation, the first result centred at X,Y when given. Opening a chat
//     focuses its input, but opening the chat that is already open leaves the focus in the
//     search box, where a paste goes into the search.
//   --class NAME gives any of them another window class.
//
// Ctrl+V takes what the clipboard holds (QQ: QQ's own format first, then HTML, then text;
// WeChat: a picture, else text) and Alt+S sends it: one JSON line is appended to FILE with the
// time in milliseconds, the client, the chat, the format and the content (text as it is, other
// bytes in Base64, pictures as their size and the SHA-1 of their RGBA pixels). It ends when the
// folder of FILE is gone, or after a minute.
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>

// window_class.cpp: sets the class part of WM_CLASS, by which the sender finds the window.
void SetWindowClass(unsigned long window, const char* windowClass);

namespace {

QString recordFile;

void Record(const QString& client, const QString& chat, const QString& format,
            const QString& content) {
  QJsonObject line{{"time", QDateTime::currentMSecsSinceEpoch()},
                   {"client", client},
                   {"chat", chat},
                   {"format", format},
                   {"content", content}};
  QFile file(recordFile);
  if (!file.open(QIODevice::Append)) return;
  file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
}

struct Pasted {
  QString format;
  QString content;
};

Pasted PictureOf(const QImage& picture) {
  QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  QCryptographicHash hash(QCryptographicHash::Sha1);
  for (int y = 0; y < rgba.height(); ++y) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(rgba.constScanLine(y)),
                                static_cast<qsizetype>(rgba.width()) * 4));
  }
  return {"bitmap", QString("%1x%2 %3")
                        .arg(rgba.width())
                        .arg(rgba.height())
                        .arg(QString::fromLatin1(hash.result().toHex()))};
}

// Reads the clipboard the way the client pastes.
Pasted Paste(bool wechat) {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr) return {"none", ""};
  if (wechat && data->hasImage()) return PictureOf(qvariant_cast<QImage>(data->imageData()));
  if (!wechat) {
    for (const char* format : {"QQ_RichEdit_Format", "HTML Format"}) {
      if (data->hasFormat(format)) {
        return {format, QString::fromLatin1(data->data(format).toBase64())};
      }
    }
    if (data->hasHtml()) return {"text/html", data->html()};
  }
  if (data->hasText()) return {"text", data->text()};
  return {"none", ""};
}

bool IsPaste(QKeyEvent* key) {
  return key->key() == Qt::Key_V && key->modifiers() == Qt::ControlModifier;
}
bool IsSend(QKeyEvent* key) {
  return key->key() == Qt::Key_S && key->modifiers() == Qt::AltModifier;
}

// The chat window of one QQ group.
class QQChat : public QWidget {
 public:
  QQChat(const QString& client, const QString& group) : client_(client), group_(group) {
    setWindowTitle(group);
    resize(420, 320);
    input_ = new QLineEdit(this);
    input_->setGeometry(10, 270, 400, 40);
    input_->installEventFilter(this);
  }
  void Focus() { input_->setFocus(); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsPaste(key)) {
      pasted_ = Paste(false);
      input_->setText(pasted_.format);
      return true;
    }
    if (IsSend(key)) {
      Record(client_, group_, pasted_.format, pasted_.content);
      pasted_ = {};
      input_->clear();
      return true;
    }
    return false;
  }

 private:
  QString client_;
  QString group_;
  QLineEdit* input_;
  Pasted pasted_;
};

// Where a generation of WeChat has its parts, and how it behaves.
struct WeChatLook {
  QString client;
  QString title;
  QRect search, result, input;
  bool renamesOnSearch;
  // Opening another chat focuses its input; opening the open one again does not.
  bool focusesNewChat;
};

// WeChat's main window: the search box finds any name as the first result, a click on the
// result opens that chat, a click on the input focuses it.
class WeChat : public QWidget {
 public:
  explicit WeChat(const WeChatLook& look) : look_(look) {
    setWindowTitle(look.title);
    resize(800, 600);
    search_ = new QLineEdit(this);
    search_->setGeometry(look.search);
    result_ = new QLabel(this);
    result_->setGeometry(look.result);
    input_ = new QLineEdit(this);
    input_->setGeometry(look.input);
    search_->installEventFilter(this);
    input_->installEventFilter(this);
    result_->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress && watched == result_) {
      if (result_->text() != chat_ && look_.focusesNewChat) input_->setFocus();
      chat_ = result_->text();
      return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsPaste(key)) {
      if (watched == search_) {
        search_->setText(Paste(true).content);
        result_->setText(search_->text());
        // As WeChat 3.9 does: the search renames the main window.
        if (look_.renamesOnSearch) setWindowTitle(look_.title + " - " + search_->text());
      } else if (watched == input_) {
        pasted_ = Paste(true);
      }
      return true;
    }
    if (IsSend(key) && watched == input_) {
      Record(look_.client, chat_, pasted_.format, pasted_.content);
      pasted_ = {};
      return true;
    }
    return false;
  }

 private:
  WeChatLook look_;
  QLineEdit* search_;
  QLabel* result_;
  QLineEdit* input_;
  QString chat_;
  Pasted pasted_;
};

QString Option(const QStringList& args, const QString& name) {
  const qsizetype at = args.indexOf(name);
  return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const qsizetype record = args.indexOf("--record");
  if (record < 0 || record + 1 >= args.size()) {
    std::fprintf(stderr,
                 "usage: chat-standin (--qq GROUP | --qq-nt GROUP | --wechat | --wechat4 "
                 "[--title TITLE] [--result X,Y]) [--class NAME] --record FILE\n");
    return 2;
  }
  recordFile = args[record + 1];
  // The test that started it removes the record's folder when it ends: go with it, and never
  // outlive a minute.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [] {
    if (!QFileInfo(recordFile).absoluteDir().exists()) QApplication::quit();
  });
  watch.start(200);
  QTimer::singleShot(60000, [] { QApplication::quit(); });
  const QString windowClass = Option(args, "--class");
  for (const char* client : {"--qq", "--qq-nt"}) {
    const QString group = Option(args, client);
    if (group.isEmpty()) continue;
    const bool nt = QString(client) == "--qq-nt";
    auto* chat = new QQChat(nt ? "qq-nt" : "qq", group);
    chat->show();
    SetWindowClass(chat->winId(), windowClass.isEmpty()
                                      ? (nt ? "Chrome_WidgetWin_1" : "TXGuiFoundation")
                                      : windowClass.toUtf8().constData());
    chat->activateWindow();
    chat->Focus();
    return app.exec();
  }
  // The places of each generation: 3.9 at (110, 25), (130, 120) and (-300, -80); 4 at
  // (160, 40), (170, 125) and (-300, -70).
  WeChatLook look{"wechat",
                  QStringLiteral("微信"),
                  QRect(60, 12, 160, 26),
                  QRect(60, 100, 200, 40),
                  QRect(300, 480, 480, 100),
                  true,
                  false};
  const char* defaultClass = "WeChatMainWndForPC";
  if (args.contains("--wechat4")) {
    look = {"wechat4",
            QStringLiteral("微信"),
            QRect(70, 26, 200, 28),
            QRect(70, 105, 220, 40),
            QRect(300, 480, 480, 110),
            false,
            true};
    if (!Option(args, "--title").isEmpty()) look.title = Option(args, "--title");
    const QStringList at = Option(args, "--result").split(',');
    if (at.size() == 2) look.result.moveCenter(QPoint(at[0].toInt(), at[1].toInt()));
    defaultClass = "Qt51514QWindowIcon";
  }
  WeChat wechat(look);
  wechat.show();
  SetWindowClass(wechat.winId(),
                 windowClass.isEmpty() ? defaultClass : windowClass.toUtf8().constData());
  return app.exec();
}
