#pragma once

#include <QPixmap>

namespace ravonde::artwork {

// The five tiles of the settings page's left column, 270 x 90 each, drawn by the program.
enum class ConfigTile { kHeader, kQQTargets, kWeixinTargets, kSignatures, kShortLinks };

QPixmap ConfigTilePicture(ConfigTile tile);

}  // namespace ravonde::artwork
