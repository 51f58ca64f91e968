#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/build_settings.h"

namespace ravonde::service {

struct ServeOptions {
  BuildSettings settings;  // version, key and the platform's hosts
  std::filesystem::path stateFolder;
  std::filesystem::path catalogueFolder;
  int port = 0;  // 0: a free port, printed on standard output
  std::vector<std::string> extraShortLinkDomains;
  int64_t tbTokenSeconds = 24 * 3600;
};

// Serves on 127.0.0.1 until SIGINT or SIGTERM (on Windows a console control event or the stop
// event of stop_watcher.h); returns the exit status. Prints "listening on 127.0.0.1:PORT" once it
// accepts connections.
int Serve(const ServeOptions& options);

}  // namespace ravonde::service
