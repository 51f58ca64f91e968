/*
 * Paints the pictures of the settings page's tiles with QPainter instead of loading image files.
 * ConfigTilePicture draws the header as a coloured strip with two lines of text and returns early;
 * for the other tiles it takes colour and texts from a table, paints a disc, has DrawGlyph put a
 * white symbol on it, and adds title, note and an optional status line. The table's order is tied
 * to the order of ConfigTile.
 */
#include "ui/pages/config_tiles.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/fonts.h"

namespace ravonde::artwork {
namespace {

// The same grey as the column behind the tiles in ConfigPage::BuildTiles, so no tile edge shows.
const QColor kTileColumn(0xF8, 0xF8, 0xF8);
const QColor kTitle(0x33, 0x33, 0x33);
const QColor kNote(0x99, 0x99, 0x99);
const QColor kTileStrip(0x4A, 0xCE, 0xED);

struct TileLook {
  QColor colour;
  const char16_t* title;
  const char16_t* note;
};

// The glyph of a tile, white, in the 40 x 40 square at (x, y).
void DrawGlyph(QPainter& p, ConfigTile tile, qreal x, qreal y) {
  p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Outlines only, so the coloured disc shows through the shapes.
  p.setBrush(Qt::NoBrush);
  switch (tile) {
    case ConfigTile::kQQTargets: {  // two heads: a group
      p.drawEllipse(QRectF(x + 6, y + 6, 12, 12));
      // Qt counts angles in sixteenths of a degree: from 0 over 180 * 16 = 2880 is the upper half
      // of the ellipse, the shoulders below a head.
      p.drawArc(QRectF(x + 2, y + 20, 20, 18), 0, 180 * 16);
      p.drawEllipse(QRectF(x + 22, y + 9, 10, 10));
      p.drawArc(QRectF(x + 19, y + 21, 17, 15), 0, 180 * 16);
      break;
    }
    case ConfigTile::kWeixinTargets: {  // two speech bubbles
      p.drawEllipse(QRectF(x + 3, y + 5, 22, 17));
      p.drawEllipse(QRectF(x + 15, y + 17, 22, 17));
      break;
    }
    case ConfigTile::kSignatures: {  // a pen over a line
      p.drawLine(QPointF(x + 10, y + 28), QPointF(x + 28, y + 10));
      p.drawLine(QPointF(x + 25, y + 7), QPointF(x + 31, y + 13));
      p.drawLine(QPointF(x + 6, y + 34), QPointF(x + 34, y + 34));
      break;
    }
    case ConfigTile::kShortLinks: {  // two chain links
      p.save();
      // With the origin at the centre of the square the rotation turns the links in place. They
      // span -17 to 2 and -2 to 17, so they overlap by 4; restore gives the caller its coordinates
      // back.
      p.translate(x + 20, y + 20);
      p.rotate(-45);
      p.drawRoundedRect(QRectF(-17, -6, 19, 12), 6, 6);
      p.drawRoundedRect(QRectF(-2, -6, 19, 12), 6, 6);
      p.restore();
      break;
    }
    // Has no glyph; listed so that the switch names each tile.
    case ConfigTile::kHeader:
      break;
  }
}

}  // namespace

QPixmap ConfigTilePicture(ConfigTile tile, const QString& status) {
  QPixmap pixmap(270, 90);
  pixmap.fill(kTileColumn);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);

  // Must return before the table below, which has no row for the header: its index would be 0 - 1
  // = -1.
  if (tile == ConfigTile::kHeader) {
    p.fillRect(QRectF(0, 0, 270, 90), kTileStrip);
    p.setPen(Qt::white);
    p.setFont(DesignedFont(DesignFont::kYaHei, 22, true));
    p.drawText(QRectF(24, 14, 230, 34), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("软件设置"));
    p.setFont(DesignedFont(DesignFont::kYaHei, 13));
    p.drawText(QRectF(24, 50, 230, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("推广渠道、转换选项与群发设置"));
    return pixmap;
  }

  static const TileLook looks[] = {
      {QColor(0x5F, 0xD1, 0xFE), u"QQ群发目标", u"从QQ主界面拖入群图标"},
      {QColor(0x7B, 0xC5, 0x21), u"微信群发目标", u"添加或删除微信联系人和群"},
      {QColor(0xFF, 0xA1, 0x5F), u"群发签名", u"群发内容底部的签名"},
      {QColor(0xFF, 0xC1, 0x3F), u"短网址设置", u"各类链接使用的短网址"}};
  // Rows follow the enum without kHeader: kSignatures is 3 and takes row 2. A new tile needs its
  // row at the matching place.
  const TileLook& look = looks[static_cast<int>(tile) - 1];
  p.setPen(Qt::NoPen);
  p.setBrush(look.colour);
  p.drawEllipse(QRectF(22, 19, 52, 52));
  // Disc and glyph share the centre (48, 45): 22 + 26 and 28 + 20 across, 19 + 26 and 25 + 20
  // down.
  DrawGlyph(p, tile, 28, 25);
  p.setPen(kTitle);
  p.setFont(DesignedFont(DesignFont::kYaHei, 16, true));
  p.drawText(QRectF(90, 20, 170, 26), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf16(look.title));
  p.setPen(kNote);
  p.setFont(DesignedFont(DesignFont::kYaHei, 12));
  p.drawText(QRectF(90, 48, 170, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf16(look.note));
  // Still drawn with the note's grey pen; it ends at y = 85, above the dividing line at 89.
  if (!status.isEmpty()) {
    p.setFont(DesignedFont(DesignFont::kYaHei, 11));
    p.drawText(QRectF(90, 67, 170, 18), Qt::AlignLeft | Qt::AlignVCenter, status);
  }
  // A thin line between the tiles.
  p.fillRect(QRectF(16, 89, 238, 1), QColor(0xE6, 0xE6, 0xE6));
  return pixmap;
}

}  // namespace ravonde::artwork
