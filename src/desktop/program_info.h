#pragma once

#include <optional>

#include "base/build_settings.h"

namespace ravonde {

// Answers --version and --help on standard output before anything needs a display; the exit
// status when one of them was asked, nothing otherwise (the other arguments are Qt's).
std::optional<int> AnswerInformationOptions(int argc, char** argv);

// Writes to the log which settings files the run read and which program folder it uses.
void LogProgramFolders(const BuildSettings& settings);

}  // namespace ravonde
