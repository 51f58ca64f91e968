/*
 * Edits four short-link domains, each shown as a check box for on or off and a combo box for the
 * domain. The constructor lays out empty rows; EditShortLinks fills them from the choices and
 * settings, runs the dialog and writes the settings back if it was confirmed. An empty setting
 * stands for "off", so no separate flag is stored. Box indexes double as indexes into choices,
 * which is why items are added in that order and must not be sorted.
 */
#include "ui/dialogs/set_short_link.h"

#include <QFrame>

#include "store/user_settings.h"
#include "ui/named.h"
#include "ui/qt_text.h"

namespace ravonde {

TForm_SetShortLink::TForm_SetShortLink(const QString& ownDomain, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TForm_SetShortLink");
  setWindowTitle(QStringLiteral("短网址设置..."));
  setFixedSize(418, 199);

  // The check and box pointers are the addresses of the dialog's own fields, so the loop can
  // create the widgets and store them there. A new kind of link needs a row here and one in
  // EditShortLinks.
  struct Row {
    const char* checkName;
    const char16_t* caption;
    const char* boxName;
    QCheckBox** check;
    QComboBox** box;
  };
  const Row rows[] = {{"CheckBox1", u"独立优惠券", "ComboBox1", &CheckBox1, &ComboBox1},
                      {"CheckBox2", u"独立商品", "ComboBox2", &CheckBox2, &ComboBox2},
                      {"CheckBox3", u"二合一链接", "ComboBox3", &CheckBox3, &ComboBox3},
                      {"CheckBox4", u"其他", "ComboBox4", &CheckBox4, &ComboBox4}};
  int top = 16;
  for (const Row& row : rows) {
    auto* check = Named(new QCheckBox(QString::fromUtf16(row.caption), this), row.checkName);
    check->setGeometry(16, top, 96, 24);
    auto* box = Named(new QComboBox(this), row.boxName);
    box->setGeometry(112, top, 150, 24);
    // The box follows its check box: a domain is chosen only for links that get short ones.
    connect(check, &QCheckBox::toggled, box, &QWidget::setEnabled);
    *row.check = check;
    *row.box = box;
    top += 34;
  }

  auto* frame = Named(new QFrame(this), "GroupBox1");
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setGeometry(276, 16, 126, 126);
  Label1 = Named(new QLabel(frame), "Label1");
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setGeometry(8, 8, 110, 110);
  Label1->setText(QStringLiteral("* 推荐使用 ") + ownDomain +
                  QStringLiteral(" 作为短网址，可以自动识别微信并提示使用浏览器打开。"));

  Button1 = Named(new QPushButton(QStringLiteral("确定"), this), "Button1");
  Button1->setGeometry(246, 162, 75, 25);
  Button1->setDefault(true);
  Button2 = Named(new QPushButton(QStringLiteral("取消"), this), "Button2");
  Button2->setGeometry(327, 162, 75, 25);
  Button2->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] {
    confirmed = true;
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    confirmed = false;
    reject();
  });
}

bool EditShortLinks(TUserSettings& settings, const std::vector<std::string>& choices,
                    QWidget* parent) {
  // The second choice is the domain named in the note; with fewer than two choices the name is
  // left blank.
  TForm_SetShortLink dialog(choices.size() > 1 ? FromAnsi(choices[1]) : QString(), parent);
  struct Row {
    QCheckBox* check;
    QComboBox* box;
    std::string* setting;
  };
  const Row rows[] = {{dialog.CheckBox1, dialog.ComboBox1, &settings.sl_coupon},
                      {dialog.CheckBox2, dialog.ComboBox2, &settings.sl_auction},
                      {dialog.CheckBox3, dialog.ComboBox3, &settings.sl_2in1},
                      {dialog.CheckBox4, dialog.ComboBox4, &settings.sl_other}};
  for (const Row& row : rows) {
    for (const std::string& choice : choices) row.box->addItem(FromAnsi(choice));
    // With no choices the index is -1 and the check box is disabled, so the row cannot be switched
    // on by hand. Otherwise the first choice is preset, and it stays if the loop below finds no
    // match; confirming a ticked row then stores that first choice.
    row.box->setCurrentIndex(row.box->count() > 0 ? 0 : -1);
    row.check->setEnabled(row.box->count() > 0);
    for (size_t i = 0; i < choices.size(); ++i) {
      if (choices[i] == *row.setting) row.box->setCurrentIndex(static_cast<int>(i));
    }
    // A domain that is not among the choices still means short links are on.
    row.check->setChecked(!row.setting->empty());
    // Set by hand because toggled is not emitted when setChecked() changes nothing: a row that
    // starts unticked and stays so would keep its box enabled.
    row.box->setEnabled(row.check->isChecked());
  }

  dialog.exec();
  if (!dialog.confirmed) return false;
  for (const Row& row : rows) {
    int chosen = row.box->currentIndex();
    // The range test covers the index -1 of an empty box, so choices is never read out of bounds;
    // such a row is stored as empty, as is an unticked one.
    bool on = row.check->isChecked() && chosen >= 0 && chosen < static_cast<int>(choices.size());
    *row.setting = on ? choices[chosen] : std::string();
  }
  return true;
}

}  // namespace ravonde
