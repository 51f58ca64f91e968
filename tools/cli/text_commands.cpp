#include "cli.h"

namespace ravonde::cli {

void AddTextCommands(std::vector<Command>&) {}

}  // namespace ravonde::cli
