#pragma once

#include <string>

namespace ravonde {

// The full path of the running executable; empty when the system does not tell it.
std::string ExecutablePath();

}  // namespace ravonde
