/*
 * Turns a design font into a QFont with a list of families, tried in order, that ends in two CJK
 * families common to the cases.
 */
#include "ui/fonts.h"

#include <QStringList>

namespace ravonde {

QFont DesignedFont(DesignFont font, int pixelSize, bool bold) {
  QStringList families;
  switch (font) {
    case DesignFont::kYaHei:
      // A system may list the font under its Chinese or its English name, so both are given.
      families = {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei")};
      break;
    case DesignFont::kHeiTi:
      families = {QStringLiteral("黑体"), QStringLiteral("SimHei")};
      break;
    case DesignFont::kSongTi:
      families = {QStringLiteral("宋体"), QStringLiteral("SimSun"),
                  QStringLiteral("Noto Serif CJK SC")};
      break;
    case DesignFont::kImpact:
      families = {QStringLiteral("Impact"), QStringLiteral("DejaVu Sans Condensed")};
      break;
  }
  families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("WenQuanYi Micro Hei");
  QFont result;
  result.setFamilies(families);
  result.setPixelSize(pixelSize);
  result.setBold(bold);
  return result;
}

}  // namespace ravonde
