#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ravonde::testing {

// Starts program with arguments (argv[0] is the program) and environment whose life is tied to
// this process's: the kernel ends it when the thread that started it ends. A test that crashes
// then leaves no server behind, whose inherited output would keep the test runner waiting.
// Standard output goes to stdoutFd unless it is -1. Throws std::runtime_error when it cannot start.
pid_t SpawnTied(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int stdoutFd = -1);

// This process's environment, as SpawnTied takes it.
std::vector<std::string> CurrentEnvironment();

}  // namespace ravonde::testing
