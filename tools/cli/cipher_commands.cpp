#include "cli.h"

namespace ravonde::cli {

void AddCipherCommands(std::vector<Command>&) {}

}  // namespace ravonde::cli
