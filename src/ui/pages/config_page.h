#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QWidget>

#include "base/context.h"
#include "ui/image_ex.h"

namespace ravonde {

class TAlimama;
class PageHost;
struct TUserSettings;

// The settings page "config" of the main window: the promotion channel, the check boxes and
// speed boxes of the member's settings, and the tiles that open the sending dialogs. Every
// control writes its field of the member's settings at once; the file is written when the main
// window closes.
class ConfigPage : public QWidget {
  Q_OBJECT
 public:
  ConfigPage(const Context& context, TAlimama& alimama, PageHost& host);

  // Shows the settings of the signed-in member in the controls.
  void ReloadConfig();

  // The site box and the ad zone box; also run by ReloadConfig.
  void ComboBox2Change();
  void ComboBox3Change();
  // Runs the short-link dialog and stores what it confirms.
  void EditShortLinks();

  // Left column of tiles.
  TImageEx* ImageEx20;  // header
  TImageEx* ImageEx23;  // QQ targets
  TImageEx* ImageEx22;  // WeChat targets
  TImageEx* ImageEx21;  // signatures
  TImageEx* ImageEx19;  // short links
  // Promotion channel.
  QComboBox* ComboBox2;
  QComboBox* ComboBox3;
  QLabel* Label_mmid;
  // Conversion and sending options.
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QCheckBox* CheckBox4;
  QCheckBox* CheckBox5;
  QCheckBox* CheckBox6;
  QCheckBox* CheckBox7;
  QCheckBox* CheckBox8;
  QCheckBox* CheckBox9;
  QCheckBox* CheckBox10;
  QCheckBox* CheckBox11;  // enhanced recognition
  QComboBox* ComboBox6;   // QQ sending speed
  QComboBox* ComboBox7;   // WeChat sending speed

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The WeChat tile tells which generation of WeChat sending found the last time.
  void ShowFoundWeixin();
  void BuildTiles();
  void BuildOptions(QWidget* area);
  TUserSettings& UserSettings() const;

  void QQTargetsClick();
  void WeixinTargetsClick();
  void SignaturesClick();

  const Context context_;
  TAlimama& alimama_;
  PageHost& host_;
};

}  // namespace ravonde
