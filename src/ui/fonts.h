#pragma once

#include <QFont>

namespace ravonde {

// The windows name the fonts of the program's design (微软雅黑, 黑体, 宋体, Impact). Where one is
// not installed the next family of the list serves, ending in a CJK font that every install has, so
// that Chinese text never falls back to boxes.
enum class DesignFont { kYaHei, kHeiTi, kSongTi, kImpact };

QFont DesignedFont(DesignFont font, int pixelSize, bool bold = false);

}  // namespace ravonde
