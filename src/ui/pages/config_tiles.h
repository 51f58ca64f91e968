#pragma once

#include <QPixmap>
#include <QString>

namespace ravonde::artwork {

// The five tiles of the settings page's left column, 270 x 90 each, drawn by the program.
enum class ConfigTile { kHeader, kQQTargets, kWeixinTargets, kSignatures, kShortLinks };

// status: a third line under the tile's note (the WeChat tile tells what sending last found).
QPixmap ConfigTilePicture(ConfigTile tile, const QString& status = {});

}  // namespace ravonde::artwork
