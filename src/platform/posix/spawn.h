#pragma once

#include <string>
#include <vector>

namespace ravonde::posix {

// Starts a program with its words (the first one names it, looked up in PATH when it is a bare
// name) and returns without waiting for it; a thread of its own reaps it when it ends. No shell
// sees the words. False when the system could not start it.
bool SpawnDetached(std::vector<std::string> words);

}  // namespace ravonde::posix
