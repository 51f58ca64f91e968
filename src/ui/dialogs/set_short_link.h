#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

namespace ravonde {

struct TUserSettings;

// "短网址设置...": for each kind of link a check box (short links on or off) and a box with the
// short-link domains to choose from.
class TForm_SetShortLink : public QDialog {
  Q_OBJECT
 public:
  // ownDomain is the maker's own short-link domain that the note recommends.
  TForm_SetShortLink(const QString& ownDomain, QWidget* parent = nullptr);

  QCheckBox* CheckBox1;  // 独立优惠券
  QCheckBox* CheckBox2;  // 独立商品
  QCheckBox* CheckBox3;  // 二合一链接
  QCheckBox* CheckBox4;  // 其他
  QComboBox* ComboBox1;
  QComboBox* ComboBox2;
  QComboBox* ComboBox3;
  QComboBox* ComboBox4;
  QLabel* Label1;
  QPushButton* Button1;  // 确定
  QPushButton* Button2;  // 取消
  bool confirmed = false;
};

// Runs the short-link dialog over the settings' four domains with the choices given (ANSI text,
// in their order). When it is confirmed each domain becomes its box's choice while its check box
// is ticked and empty otherwise; true then. Otherwise nothing changes.
bool EditShortLinks(TUserSettings& settings, const std::vector<std::string>& choices,
                    QWidget* parent = nullptr);

}  // namespace ravonde
