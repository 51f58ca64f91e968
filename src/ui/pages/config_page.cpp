/*
 * Builds the settings page and keeps its controls and the member's settings in step. The
 * constructor lays out a tile column and an options area; ReloadConfig then copies the settings
 * into the controls, and the handlers write the user's choices straight back through UserSettings.
 * The channel boxes form a chain: ComboBox2Change stores the site and refills ComboBox3, then
 * ComboBox3Change stores the place and rewrites the publisher id label. Tile clicks open dialogs
 * or a folder; confirmed targets and signatures also go to the member's library if there is one.
 */
#include "ui/pages/config_page.h"

#include "alimama/alimama.h"
#include "base/codepage.h"
#include "base/message_box.h"
#include "conversion/text_steps.h"
#include "platform/folders.h"
#include "platform/shell.h"
#include "service/short_link.h"
#include "store/member_session.h"
#include "ui/dialogs/set_short_link.h"
#include "ui/dialogs/set_weixin.h"
#include "ui/dialogs/signer.h"
#include "ui/fonts.h"
#include "ui/named.h"
#include "ui/pages/config_tiles.h"
#include "ui/qt_text.h"

namespace ravonde {
namespace {

// Both sizes must match the 270 x 90 picture drawn by ConfigTilePicture. Five tiles take 450 of
// the column's 489 pixels.
constexpr int kConfigColumnWidth = 270;
constexpr int kTileHeight = 90;

// A plain child widget shows its parent's background unless auto-fill is on, so the palette colour
// alone would change nothing.
void FillBackground(QWidget* widget, const QColor& colour) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
}

}  // namespace

ConfigPage::ConfigPage(const Context& context, TAlimama& alimama, PageHost& host)
    : context_(context), alimama_(alimama), host_(host) {
  setObjectName("config");
  auto* area = Named(new QWidget(this), "PanelOptions");
  area->setGeometry(kConfigColumnWidth, 0, 942 - kConfigColumnWidth, 489);
  FillBackground(area, Qt::white);
  BuildTiles();
  BuildOptions(area);
}

// Looked up on each call, so a handler connected once still writes to the settings the member
// holds when it runs.
TUserSettings& ConfigPage::UserSettings() const {
  return context_.member.Settings;
}

void ConfigPage::BuildTiles() {
  auto* column = Named(new QWidget(this), "PanelTiles");
  column->setGeometry(0, 0, kConfigColumnWidth, 489);
  FillBackground(column, QColor(0xF8, 0xF8, 0xF8));
  struct Tile {
    const char* name;
    artwork::ConfigTile picture;
    // Address of the page's own pointer, which the loop below sets to the new image.
    TImageEx** field;
    // Null for a tile that is only a picture: it gets neither the hand cursor nor a connection.
    void (ConfigPage::*click)();
  };
  const Tile tiles[] = {
      {"ImageEx20", artwork::ConfigTile::kHeader, &ImageEx20, nullptr},
      {"ImageEx23", artwork::ConfigTile::kQQTargets, &ImageEx23, &ConfigPage::QQTargetsClick},
      {"ImageEx22", artwork::ConfigTile::kWeixinTargets, &ImageEx22,
       &ConfigPage::WeixinTargetsClick},
      {"ImageEx21", artwork::ConfigTile::kSignatures, &ImageEx21, &ConfigPage::SignaturesClick},
      {"ImageEx19", artwork::ConfigTile::kShortLinks, &ImageEx19, &ConfigPage::EditShortLinks}};
  int top = 0;
  for (const Tile& tile : tiles) {
    auto* image = Named(new TImageEx(column), tile.name);
    image->setGeometry(0, top, kConfigColumnWidth, kTileHeight);
    image->setPixmap(artwork::ConfigTilePicture(tile.picture));
    if (tile.click != nullptr) {
      image->setCursor(Qt::PointingHandCursor);
      connect(image, &ClickLabel::OnClick, this, tile.click);
    }
    *tile.field = image;
    top += kTileHeight;
  }
}

void ConfigPage::BuildOptions(QWidget* area) {
  const QFont normal = DesignedFont(DesignFont::kYaHei, 13);
  auto label = [&](const QString& text, int left, int top, int width) {
    auto* caption = new QLabel(text, area);
    caption->setFont(normal);
    caption->setGeometry(left, top, width, 26);
    return caption;
  };
  auto comboBox = [&](const char* name, int left, int top, int width) {
    auto* box = Named(new QComboBox(area), name);
    box->setFont(normal);
    box->setGeometry(left, top, width, 26);
    return box;
  };

  label(QStringLiteral("推广渠道:"), 40, 36, 76);
  ComboBox2 = comboBox("ComboBox2", 120, 36, 220);
  ComboBox3 = comboBox("ComboBox3", 352, 36, 220);
  // activated comes only from a choice by the user, not from clear or setCurrentIndex, so filling
  // a box in code does not run its handler. The row it passes is dropped; the handlers read
  // currentIndex themselves.
  connect(ComboBox2, &QComboBox::activated, this, &ConfigPage::ComboBox2Change);
  connect(ComboBox3, &QComboBox::activated, this, &ConfigPage::ComboBox3Change);

  // The check boxes in two columns; each click stores the box's state into its field.
  struct Option {
    const char* name;
    const char16_t* caption;
    QCheckBox** field;
    bool TUserSettings::*setting;
  };
  const Option options[] = {
      {"CheckBox2", u"转换完成自动发送到QQ和微信", &CheckBox2, &TUserSettings::SendToQQ},
      {"CheckBox5", u"转换完成自动清除源内容", &CheckBox5, &TUserSettings::ClearSource},
      {"CheckBox3", u"自动申请定向计划", &CheckBox3, &TUserSettings::Campaign},
      {"CheckBox4", u"不申请需要审核的定向计划", &CheckBox4, &TUserSettings::SkipCampaignPro},
      {"CheckBox6", u"自动选择鹊桥", &CheckBox6, &TUserSettings::QQHD},
      {"CheckBox8", u"优惠券使用长链接", &CheckBox8, &TUserSettings::longCoupons},
      {"CheckBox7", u"添加商品淘口令", &CheckBox7, &TUserSettings::useToken},
      {"CheckBox10", u"添加优惠券淘口令", &CheckBox10, &TUserSettings::useCouponToken},
      {"CheckBox9", u"强制使用二合一链接", &CheckBox9, &TUserSettings::All2in1},
      {"CheckBox11", u"增强识别", &CheckBox11, &TUserSettings::EnhancedRecognition}};
  int index = 0;
  for (const Option& option : options) {
    auto* box = Named(new QCheckBox(QString::fromUtf16(option.caption), area), option.name);
    box->setFont(normal);
    // Even indexes go left, odd ones right, two to a row: index 3 lands at x = 40 + 272 = 312, y =
    // 96 + 40 = 136. The tenth box ends at y = 256 + 26 = 282, clear of the speed row at 316.
    box->setGeometry(40 + (index % 2) * 272, 96 + (index / 2) * 40, 260, 26);
    // Copied out of the table because the lambda outlives it: the options array is gone when this
    // function returns.
    bool TUserSettings::*setting = option.setting;
    // clicked, unlike toggled, is not emitted by setChecked, so ReloadConfig does not write the
    // settings back while showing them.
    connect(box, &QCheckBox::clicked, this,
            [this, setting](bool checked) { UserSettings().*setting = checked; });
    *option.field = box;
    ++index;
  }
  // The second campaign option means something only while campaigns are applied for.
  connect(CheckBox3, &QCheckBox::clicked, CheckBox4, &QWidget::setEnabled);

  // The row number is what gets stored as the speed, 0 for the first entry to 4 for the last, so
  // reordering the list would change the meaning of saved settings.
  const QStringList speeds = {QStringLiteral("慢速"), QStringLiteral("稍慢"),
                              QStringLiteral("正常"), QStringLiteral("稍快"),
                              QStringLiteral("快速")};
  label(QStringLiteral("QQ群发速度："), 40, 316, 110);
  ComboBox6 = comboBox("ComboBox6", 150, 316, 110);
  label(QStringLiteral("微信群发速度："), 312, 316, 110);
  ComboBox7 = comboBox("ComboBox7", 422, 316, 110);
  for (QComboBox* box : {ComboBox6, ComboBox7}) box->addItems(speeds);
  connect(ComboBox6, &QComboBox::activated, this,
          [this](int speed) { UserSettings().QQSpeed = static_cast<uint8_t>(speed); });
  connect(ComboBox7, &QComboBox::activated, this,
          [this](int speed) { UserSettings().WXSpeed = static_cast<uint8_t>(speed); });

  auto* line = new QWidget(area);
  line->setGeometry(40, 420, 592, 1);
  FillBackground(line, QColor(0xE6, 0xE6, 0xE6));
  Label_mmid = Named(new QLabel(area), "Label_mmid");
  Label_mmid->setFont(normal);
  Label_mmid->setGeometry(40, 436, 592, 26);
}

void ConfigPage::ShowFoundWeixin() {
  const std::string found = LoadFoundWeixinClient(UserSettingsFile(context_.settings));
  // The status is painted into the picture, so a new text needs a new pixmap.
  ImageEx22->setPixmap(artwork::ConfigTilePicture(
      artwork::ConfigTile::kWeixinTargets, found.empty()
                                               ? QStringLiteral("上次群发没有找到微信")
                                               : QStringLiteral("上次找到：") + FromAnsi(found)));
}

void ConfigPage::showEvent(QShowEvent* event) {
  // A send since the page was last shown may have found another WeChat.
  ShowFoundWeixin();
  QWidget::showEvent(event);
}

// This also writes settings: the two channel handlers store the ids of what ends up selected. A
// stored zone that is gone from the list is replaced by the first one, and an empty list leaves
// both ids at -1.
void ConfigPage::ReloadConfig() {
  ShowFoundWeixin();
  TUserSettings& settings = UserSettings();
  TAdZones& zones = alimama_.AdZones;
  // Selections made here run no handler; the two below are run once, in order.
  ComboBox2->clear();
  const int count = zones.Count();
  for (int i = 0; i < count; ++i) {
    TAdZone zone;
    zones.GetZone(static_cast<unsigned>(i), zone);
    ComboBox2->addItem(FromAnsi(zone.name));
    if (settings.AdZone >= 0 && zone.id == settings.AdZone) ComboBox2->setCurrentIndex(i);
  }
  if (ComboBox2->currentIndex() < 0 && ComboBox2->count() > 0) ComboBox2->setCurrentIndex(0);
  ComboBox2Change();
  // ComboBox2Change already ends with this call; running it again reads the same selection and
  // stores the same id.
  ComboBox3Change();

  CheckBox5->setChecked(settings.ClearSource);
  CheckBox2->setChecked(settings.SendToQQ);
  CheckBox3->setChecked(settings.Campaign);
  CheckBox4->setChecked(settings.SkipCampaignPro);
  // setChecked emits no clicked, so the connection made in BuildOptions does not run and the
  // enabled state is set here.
  CheckBox4->setEnabled(settings.Campaign);
  CheckBox6->setChecked(settings.QQHD);
  CheckBox8->setChecked(settings.longCoupons);
  CheckBox7->setChecked(settings.useToken);
  CheckBox9->setChecked(settings.All2in1);
  CheckBox10->setChecked(settings.useCouponToken);
  CheckBox11->setChecked(settings.EnhancedRecognition);
  // With five entries a stored 4 selects the last, while 5 or more selects nothing. The stored
  // value then stays as it is until the user picks a speed.
  ComboBox6->setCurrentIndex(settings.QQSpeed < ComboBox6->count() ? settings.QQSpeed : -1);
  ComboBox7->setCurrentIndex(settings.WXSpeed < ComboBox7->count() ? settings.WXSpeed : -1);
}

// settings.Loc still holds the previous place while ComboBox3 is refilled, so that place stays
// selected if the new site has it too; otherwise the first one is taken. Only the closing
// ComboBox3Change overwrites it.
void ConfigPage::ComboBox2Change() {
  TUserSettings& settings = UserSettings();
  ComboBox3->clear();
  const int site = ComboBox2->currentIndex();
  if (site < 0) {
    settings.AdZone = -1;
  } else {
    TAdZone zone;
    // The rows were added in the order of AdZones, so the row number serves as the zone's index.
    alimama_.AdZones.GetZone(static_cast<unsigned>(site), zone);
    settings.AdZone = zone.id;
    for (size_t i = 0; i < zone.locs.size(); ++i) {
      ComboBox3->addItem(FromAnsi(zone.locs[i].name));
      if (settings.Loc >= 0 && zone.locs[i].id == settings.Loc) {
        ComboBox3->setCurrentIndex(static_cast<int>(i));
      }
    }
  }
  if (ComboBox3->count() > 0 && ComboBox3->currentIndex() < 0) ComboBox3->setCurrentIndex(0);
  ComboBox3Change();
}

void ConfigPage::ComboBox3Change() {
  TUserSettings& settings = UserSettings();
  const int site = ComboBox2->currentIndex();
  const int loc = ComboBox3->currentIndex();
  // Cleared first, so that no selection, or a row beyond the zone's places, ends as -1.
  settings.Loc = -1;
  if (site >= 0 && loc >= 0) {
    TAdZone zone;
    alimama_.AdZones.GetZone(static_cast<unsigned>(site), zone);
    if (loc < static_cast<int>(zone.locs.size())) settings.Loc = zone.locs[loc].id;
  }
  // Comes last because the text is made from both ids, which are settled only now.
  Label_mmid->setText(
      FromAnsi(PublisherIdText(alimama_.User.MemberId, settings.AdZone, settings.Loc)));
}

void ConfigPage::QQTargetsClick() {
  // QQ's panel makes shortcuts only on Windows; here the user writes desktop entries himself.
  context_.messageBoxes.Present(
      Ansi("请在即将打开的新窗口中为每个需要群发的QQ聊天放入一个桌面快捷方式（.desktop 文件）："
           "它的 Exec 行打开该聊天窗口，文件名（不含扩展名）就是聊天窗口的标题。\r\n"
           "删除新窗口中的快捷方式即可在群发列表中移除。\r\n\r\n请点击确定继续"),
      kMessageInformation, kButtonOk, DefaultMessageCaption(kMessageInformation));
  // Opened only after the message box has returned, so the instructions are read before the folder
  // appears.
  context_.shell.OpenFolder(ProgramFolder(context_.settings) + "QQLink");
}

// The dialog's values reach the member only when EditWeixinSet returns true; otherwise settings
// and targets stay untouched.
void ConfigPage::WeixinTargetsClick() {
  MemberSession& member = context_.member;
  TWeixinSet set{member.WeixinTargets, UserSettings().wx_InvTime};
  if (!EditWeixinSet(context_.messageBoxes, set, window())) return;
  UserSettings().wx_InvTime = set.Interval;
  member.WeixinTargets = set.Targets;
  // Without a library the new targets live only in the member session. The interval is not passed
  // on here, as it belongs to the settings.
  if (MaterialLibrary* library = member.Library()) library->SaveWeixinTargets(set.Targets);
}

// Same pattern as WeixinTargetsClick: the two switches go to the settings, the signatures to the
// member and, if present, its library.
void ConfigPage::SignaturesClick() {
  MemberSession& member = context_.member;
  TUserSettings& settings = UserSettings();
  TSigner signer{settings.UseSign, member.Signatures, settings.UseSignTime};
  if (!EditSigner(context_.messageBoxes, signer, window())) return;
  settings.UseSign = signer.UseSign;
  settings.UseSignTime = signer.UseSignTime;
  member.Signatures = signer.Signs;
  if (MaterialLibrary* library = member.Library()) library->SaveSigns(signer.Signs);
}

void ConfigPage::EditShortLinks() {
  // The namespace is needed: inside the class the bare name finds this method, which takes no
  // arguments.
  ravonde::EditShortLinks(UserSettings(), ShortLinkChoices(context_.settings), window());
}

}  // namespace ravonde
