#pragma once

#include <string>

#include "base/build_settings.h"

namespace ravonde {
class TQQRichEdit;
}

namespace ravonde::cli {

// The rich content that the last conversion made (its text with the picture markers and its
// pictures), kept for send in "LastContent.json" of the program folder, as the desktop program
// keeps it in memory between a conversion and its send.
std::string LastContentFile(const BuildSettings& settings);
// Throws Failure when the file cannot be written.
void SaveLastContent(const BuildSettings& settings, const TQQRichEdit& content);
// Throws Failure when there is no such file or it does not hold content.
void LoadLastContent(const BuildSettings& settings, TQQRichEdit& content);

}  // namespace ravonde::cli
