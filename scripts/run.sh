#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program. Until the desktop program exists this
# runs ravonde-cli on a sample promotional text.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target ravonde-cli
cli=build/tools/cli/ravonde-cli

echo "== The sample promotional text, as HTML (samples/promo.html):"
cat samples/promo.html
echo
echo "== ravonde-cli html-to-text, then the old remaining-count notes removed:"
"$cli" html-to-text < samples/promo.html | "$cli" regex-replace '【剩余\d+张】' ''
echo
