/*
 * Paints the window's pictures at run time with QPainter instead of loading image files. Each
 * picture function makes a pixmap, calls Prepare for smooth edges and a round-capped pen, paints
 * from back to front and returns the pixmap. Prepare also sets the pen and clears the brush, so a
 * function that wants other ones sets them after that call. The glyph helpers draw with whatever
 * pen the caller has set, which lets one glyph serve both the normal and the highlighted look. As
 * everything is a QPixmap, the Qt GUI application object must exist first.
 */
#include "ui/artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "ui/fonts.h"

namespace ravonde::artwork {
namespace {

const QColor kStrip(0x4A, 0xCE, 0xED);
const QColor kColumn(0xF7, 0xFA, 0xFA);
const QColor kGlyph(0x8A, 0x8F, 0x8E);
const QColor kText(0x68, 0x6B, 0x6A);

// A new QPixmap has undefined contents, so it is filled at once; without a colour it starts
// transparent.
QPixmap Blank(int width, int height, const QColor& fill = Qt::transparent) {
  QPixmap pixmap(width, height);
  pixmap.fill(fill);
  return pixmap;
}

// The empty brush leaves shapes as outlines until the caller sets another one.
void Prepare(QPainter& p, const QColor& colour, qreal width = 2.4) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
}

// Glyphs are drawn into the square (x, y, 28, 28).
void DrawHome(QPainter& p, qreal x, qreal y) {
  QPainterPath roof;
  roof.moveTo(x + 1, y + 14);
  roof.lineTo(x + 14, y + 2);
  roof.lineTo(x + 27, y + 14);
  p.drawPath(roof);
  p.drawRect(QRectF(x + 5, y + 12, 18, 15));
  p.drawRect(QRectF(x + 11.5, y + 18, 5, 9));
}

void DrawSearch(QPainter& p, qreal x, qreal y) {
  p.drawEllipse(QRectF(x + 2, y + 2, 18, 18));
  // The lens has its centre at (11, 11) and radius 9, so its rim crosses the diagonal near 17.4;
  // the handle starts at 17.5 and touches it.
  p.drawLine(QPointF(x + 17.5, y + 17.5), QPointF(x + 26, y + 26));
}

void DrawDocument(QPainter& p, qreal x, qreal y) {
  QPainterPath page;
  page.moveTo(x + 5, y + 1);
  page.lineTo(x + 18, y + 1);
  page.lineTo(x + 24, y + 7);
  page.lineTo(x + 24, y + 27);
  page.lineTo(x + 5, y + 27);
  page.closeSubpath();
  p.drawPath(page);
  p.drawLine(QPointF(x + 18, y + 1), QPointF(x + 18, y + 7));
  p.drawLine(QPointF(x + 18, y + 7), QPointF(x + 24, y + 7));
  // The text lines lie at y + 12, 17 and 22.
  for (int i = 0; i < 3; ++i)
    p.drawLine(QPointF(x + 9, y + 12 + i * 5), QPointF(x + 20, y + 12 + i * 5));
}

void DrawOrder(QPainter& p, qreal x, qreal y) {
  p.drawRoundedRect(QRectF(x + 3, y + 3, 22, 24), 2, 2);
  p.drawLine(QPointF(x + 10, y + 1), QPointF(x + 18, y + 1));
  // Three bars stand on the common base y + 22, with heights of 5, 12 and 8.
  p.drawLine(QPointF(x + 9, y + 22), QPointF(x + 9, y + 17));
  p.drawLine(QPointF(x + 14, y + 22), QPointF(x + 14, y + 10));
  p.drawLine(QPointF(x + 19, y + 22), QPointF(x + 19, y + 14));
}

void DrawLink(QPainter& p, qreal x, qreal y) {
  // The origin moves to the centre of the square so that the rotation turns the links about it.
  // Along the tilted axis they span -14 to 1 and -1 to 14, overlapping by 2. The restore puts the
  // coordinates back for the caller's later drawing.
  p.save();
  p.translate(x + 14, y + 14);
  p.rotate(-45);
  p.drawRoundedRect(QRectF(-14, -5, 15, 10), 5, 5);
  p.drawRoundedRect(QRectF(-1, -5, 15, 10), 5, 5);
  p.restore();
}

void DrawGear(QPainter& p, qreal x, qreal y) {
  const QPointF centre(x + 14, y + 14);
  QPainterPath gear;
  const int teeth = 8;
  // Sixteen steps of 22.5 degrees alternate between radius 13 (tooth) and 10 (gap). Both ends of a
  // step share its radius, so the jump to the next step's first point draws the flank of a tooth:
  // step 0 ends at 22.5 degrees on radius 13, and step 1 starts at the same angle on radius 10.
  for (int i = 0; i < teeth * 2; ++i) {
    qreal angle = (i / qreal(teeth * 2)) * 2 * M_PI;
    qreal next = ((i + 1) / qreal(teeth * 2)) * 2 * M_PI;
    qreal radius = (i % 2 == 0) ? 13 : 10;
    QPointF a = centre + QPointF(radius * qCos(angle), radius * qSin(angle));
    QPointF b = centre + QPointF(radius * qCos(next), radius * qSin(next));
    if (i == 0)
      gear.moveTo(a);
    else
      gear.lineTo(a);
    gear.lineTo(b);
  }
  gear.closeSubpath();
  p.drawPath(gear);
  p.drawEllipse(centre, 4.5, 4.5);
}

void DrawTicket(QPainter& p, qreal x, qreal y) {
  QPainterPath ticket;
  ticket.moveTo(x + 1, y + 6);
  ticket.lineTo(x + 27, y + 6);
  ticket.lineTo(x + 27, y + 11);
  // The arc starts at the top of its circle, exactly where the last line ended, and a positive
  // sweep runs counter-clockwise through x + 24, cutting a notch into the right edge. The left arc
  // mirrors it, from bottom to top through x + 4.
  ticket.arcTo(QRectF(x + 24, y + 11, 6, 6), 90, 180);
  ticket.lineTo(x + 27, y + 22);
  ticket.lineTo(x + 1, y + 22);
  ticket.lineTo(x + 1, y + 17);
  ticket.arcTo(QRectF(x - 2, y + 11, 6, 6), 270, 180);
  ticket.closeSubpath();
  p.drawPath(ticket);
  // A copy of the current pen keeps the caller's colour; the save and restore confine the dotted
  // style to the tear line.
  QPen dashed = p.pen();
  dashed.setWidthF(1.4);
  dashed.setStyle(Qt::DotLine);
  p.save();
  p.setPen(dashed);
  p.drawLine(QPointF(x + 19, y + 8), QPointF(x + 19, y + 20));
  p.restore();
  p.setFont(DesignedFont(DesignFont::kYaHei, 10, true));
  p.drawText(QRectF(x + 3, y + 6, 16, 16), Qt::AlignCenter, QStringLiteral("券"));
}

// Indexed by page, in the same order as the cases in NavigationIcon; the two must change together.
const char16_t* const kNavigationCaptions[kNavigationPages] = {u"首页", u"搜索", u"素材库", u"订单",
                                                               u"转换", u"设置", u"好单库"};

}  // namespace

QPixmap NavigationIcon(int page, bool highlighted) {
  QPixmap pixmap = Blank(70, 70, highlighted ? kStrip : kColumn);
  // An unknown page gets the plain background; the check also guards the caption lookup below.
  if (page < 0 || page >= kNavigationPages) return pixmap;
  QPainter p(&pixmap);
  const QColor colour = highlighted ? QColor(Qt::white) : kGlyph;
  Prepare(p, colour);
  // The 28-wide glyph is centred in 70 pixels, (70 - 28) / 2 = 21, and ends at y 37, above the
  // caption that starts at 44.
  const qreal x = 21, y = 9;
  switch (page) {
    case 0:
      DrawHome(p, x, y);
      break;
    case 1:
      DrawSearch(p, x, y);
      break;
    case 2:
      DrawDocument(p, x, y);
      break;
    case 3:
      DrawOrder(p, x, y);
      break;
    case 4:
      DrawLink(p, x, y);
      break;
    case 5:
      DrawGear(p, x, y);
      break;
    case 6:
      DrawTicket(p, x, y);
      break;
  }
  // Text takes the pen's colour, and an unhighlighted caption has a different grey from its glyph.
  p.setPen(highlighted ? QColor(Qt::white) : kText);
  p.setFont(DesignedFont(DesignFont::kYaHei, 12));
  p.drawText(QRectF(0, 44, 70, 20), Qt::AlignCenter, QString::fromUtf16(kNavigationCaptions[page]));
  if (highlighted) {
    p.fillRect(QRectF(0, 0, 3, 70), QColor(0x2B, 0xA6, 0xC6));
  }
  return pixmap;
}

QPixmap TabPicture(int tab, bool highlighted) {
  QPixmap pixmap = Blank(140, 50, highlighted ? QColor(Qt::white) : QColor(0xEE, 0xF2, 0xF3));
  QPainter p(&pixmap);
  Prepare(p, highlighted ? kStrip : kText);
  p.setFont(DesignedFont(DesignFont::kYaHei, 15, highlighted));
  // The text box stops at 47, leaving the last 3 of the 50 rows for the highlight bar. Tab 0 has
  // the first caption, any other number the second.
  p.drawText(QRectF(0, 0, 140, 47), Qt::AlignCenter,
             tab == 0 ? QStringLiteral("常见问题") : QStringLiteral("新手学堂"));
  if (highlighted) p.fillRect(QRectF(0, 47, 140, 3), kStrip);
  return pixmap;
}

QPixmap Logo() {
  QPixmap pixmap = Blank(124, 26);
  QPainter p(&pixmap);
  Prepare(p, Qt::white, 2.2);
  // A speech bubble carrying a coupon notch: the program talks to chat groups about coupons.
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(2, 2, 24, 17), 5, 5);
  // The tail is a second subpath left open; filling closes it along y 19, the lower edge of the
  // bubble (2 + 17).
  bubble.moveTo(8, 19);
  bubble.lineTo(6, 25);
  bubble.lineTo(14, 19);
  p.setBrush(Qt::white);
  p.drawPath(bubble);
  p.setPen(QPen(kStrip, 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(8, 8), QPointF(20, 8));
  p.drawLine(QPointF(8, 13), QPointF(16, 13));
  p.setPen(Qt::white);
  QFont font = DesignedFont(DesignFont::kYaHei, 19, true);
  p.setFont(font);
  p.drawText(QRectF(31, 0, 93, 26), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Ravonde"));
  return pixmap;
}

QPixmap MinimiseIcon() {
  QPixmap pixmap = Blank(22, 22);
  QPainter p(&pixmap);
  Prepare(p, Qt::white, 2.2);
  p.drawLine(QPointF(5, 14), QPointF(17, 14));
  return pixmap;
}

QPixmap CloseIcon(int size) {
  QPixmap pixmap = Blank(size, size);
  QPainter p(&pixmap);
  Prepare(p, Qt::white, size > 24 ? 2.4 : 2.2);
  // The margin scales with the icon: at size 30 it is 8.1, so the cross runs from 8.1 to 21.9.
  const qreal m = size * 0.27;
  p.drawLine(QPointF(m, m), QPointF(size - m, size - m));
  p.drawLine(QPointF(size - m, m), QPointF(m, size - m));
  return pixmap;
}

QPixmap TileIcon(int tile) {
  static const QColor colours[] = {QColor(0xFF, 0xA1, 0x5F), QColor(0x7B, 0xC5, 0x21),
                                   QColor(0x5F, 0xD1, 0xFE), QColor(0xFF, 0xD1, 0x5F)};
  QPixmap pixmap = Blank(48, 48);
  QPainter p(&pixmap);
  Prepare(p, Qt::white, 2.4);
  p.setBrush(QColor(255, 255, 255, 235));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(0, 0, 48, 48));
  // The tile number is clamped to the four colours: -1 takes the first, 7 the last. The pen is set
  // only now so that the disc above gets no outline.
  p.setPen(QPen(colours[qBound(0, tile, 3)], 2.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  // The yuan sign: two arms, a stem and two bars.
  p.drawLine(QPointF(16, 13), QPointF(24, 23));
  p.drawLine(QPointF(32, 13), QPointF(24, 23));
  p.drawLine(QPointF(24, 23), QPointF(24, 36));
  p.drawLine(QPointF(17, 25), QPointF(31, 25));
  p.drawLine(QPointF(17, 30), QPointF(31, 30));
  return pixmap;
}

QPixmap UserIcon() {
  QPixmap pixmap = Blank(64, 64);
  QPainter p(&pixmap);
  Prepare(p, Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(kStrip);
  p.drawEllipse(QRectF(0, 0, 64, 64));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(22, 13, 20, 20));
  QPainterPath body;
  body.moveTo(13, 52);
  // The shoulders are symmetric about x 32 and peak at y 40, (52 + 3 * 36 + 3 * 36 + 52) / 8,
  // which leaves a gap of 7 below the head ending at 33.
  body.cubicTo(15, 36, 49, 36, 51, 52);
  body.closeSubpath();
  p.drawPath(body);
  return pixmap;
}

QPixmap ReferralPicture() {
  QPixmap pixmap = Blank(70, 70);
  QPainter p(&pixmap);
  Prepare(p, Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xFF, 0xA1, 0x5F));
  p.drawRoundedRect(QRectF(4, 4, 62, 62), 10, 10);
  // A gift box.
  p.setBrush(Qt::white);
  p.drawRect(QRectF(17, 30, 36, 26));
  p.drawRect(QRectF(14, 23, 42, 9));
  p.setBrush(QColor(0xE5, 0x5B, 0x3C));
  // Painted after box and lid because it crosses both, from the lid's top at 23 to the box's
  // bottom at 56. Its middle, x 35, is where the two loops of the bow meet.
  p.drawRect(QRectF(32, 23, 6, 33));
  p.setPen(QPen(Qt::white, 3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(23, 12, 12, 11));
  p.drawEllipse(QRectF(35, 12, 12, 11));
  return pixmap;
}

QPixmap Banner() {
  // No Blank here: the gradient covers the whole pixmap.
  QPixmap pixmap(450, 70);
  QPainter p(&pixmap);
  QLinearGradient gradient(0, 0, 450, 0);
  gradient.setColorAt(0, kStrip);
  gradient.setColorAt(1, QColor(0x35, 0x9E, 0xE8));
  p.fillRect(pixmap.rect(), gradient);
  Prepare(p, Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 40));
  // Both circles reach past the pixmap and are clipped at its edges; where they overlap, the
  // translucent white adds up.
  p.drawEllipse(QRectF(340, -30, 120, 120));
  p.drawEllipse(QRectF(390, 20, 80, 80));
  p.setPen(Qt::white);
  p.setFont(DesignedFont(DesignFont::kYaHei, 22, true));
  p.drawText(QRectF(24, 6, 400, 34), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("公告与活动"));
  p.setFont(DesignedFont(DesignFont::kYaHei, 13));
  p.drawText(QRectF(24, 38, 400, 24), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("一键转换  ·  群发助手  ·  好单库每日更新"));
  return pixmap;
}

namespace {

// 80 x 30 in the strip's colour: a magnifier before the word.
QPixmap MagnifierButton(const QString& word) {
  QPixmap pixmap = Blank(80, 30);
  QPainter p(&pixmap);
  Prepare(p, Qt::white);
  p.setPen(Qt::NoPen);
  p.setBrush(kStrip);
  p.drawRoundedRect(QRectF(0, 0, 80, 30), 4, 4);
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(13, 8, 10, 10));
  // The handle starts at the lens's lower right rim and ends at x 26, clear of the word, which
  // begins at 30 and has 44 pixels of width.
  p.drawLine(QPointF(22, 17), QPointF(26, 21));
  p.setFont(DesignedFont(DesignFont::kYaHei, 14, true));
  p.drawText(QRectF(30, 0, 44, 30), Qt::AlignVCenter | Qt::AlignLeft, word);
  return pixmap;
}

}  // namespace

QPixmap QueryButton() {
  return MagnifierButton(QStringLiteral("查询"));
}

QPixmap SearchButton() {
  return MagnifierButton(QStringLiteral("搜索"));
}

}  // namespace ravonde::artwork
