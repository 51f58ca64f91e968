#!/usr/bin/env bash
# Installs what is missing, builds, and runs the desktop program against our own servers on
# loopback (ravonde-service and platform-sim with their demo data), in a fresh program folder.
# Without a display it runs on a virtual one and says where the picture of its window is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DRAVONDE_DESKTOP=ON >/dev/null
exec scripts/demo.sh build
