#!/usr/bin/env bash
# Installs what is missing, builds, and runs the desktop program against our own servers on
# loopback (ravonde-service and platform-sim with their demo data), in a fresh program folder.
# Without a display it runs on a virtual one and says where the picture of its window is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/configure.sh
# The first build takes minutes: its progress shows.
echo "run: building the program and the two servers in build/ (the first time takes minutes)"
cmake --build build --target ravonde ravonde-service platform-sim screen-grab
exec scripts/demo.sh build
