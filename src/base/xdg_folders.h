#pragma once

#include <string>

namespace ravonde {

// The user's base folders of the XDG base directory rules, ending in "/": the variable when it
// holds an absolute path (a relative one is to be ignored), else the default under HOME. Empty
// when neither the variable nor HOME gives an absolute path.
std::string XdgConfigHome();  // XDG_CONFIG_HOME, default ~/.config
std::string XdgDataHome();    // XDG_DATA_HOME, default ~/.local/share

}  // namespace ravonde
