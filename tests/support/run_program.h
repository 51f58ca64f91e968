#pragma once

#include <string>
#include <vector>

namespace ravonde::testing {

// Runs a program of the build machine (arguments[0] is its path) with this process's standard
// handles and waits for it; its exit code, or -1 when it could not be started or did not end
// within ten minutes. Under Wine a program of the Linux machine is started as it is.
int RunProgram(const std::vector<std::string>& arguments);

// The Python interpreter the test generators run with.
inline constexpr const char kPython[] = "/usr/bin/python3";

}  // namespace ravonde::testing
