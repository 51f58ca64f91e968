#pragma once

#include <QString>
#include <string>

#include "base/codepage.h"

namespace ravonde {

// The program holds ANSI text; widgets take QString. Every crossing goes through these.
inline QString FromAnsi(const std::string& ansi) {
  return QString::fromStdString(AnsiToUtf8Text(ansi));
}
inline std::string ToAnsi(const QString& text) {
  return Utf8ToAnsiText(text.toStdString());
}

}  // namespace ravonde
