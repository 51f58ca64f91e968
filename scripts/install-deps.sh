#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run, test and benchmark; with the
# argument "windows", those of the Windows build and its tests under Wine instead.
# Idempotent: packages already present are left alone and the index is refreshed only when
# something is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  # core libraries
  libssl-dev libcurl4-openssl-dev libsqlite3-dev libpcre2-dev nlohmann-json3-dev
  libpugixml-dev libfreexl-dev libzip-dev libjpeg-dev libpng-dev libgif-dev zlib1g-dev
  libx11-dev libxtst-dev libcpp-httplib-dev
  # desktop program
  qt6-base-dev qt6-webengine-dev qt6-translations-l10n libgl1-mesa-dri xvfb xauth xclip x11-utils fonts-noto-cjk
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev openssl sqlite3 curl aria2 time python3 python3-xlrd python3-xlwt python3-openpyxl
  # Debian packages and their checks
  dpkg-dev lintian appstream desktop-file-utils librsvg2-bin
)

if [ "${1:-}" = windows ]; then
  packages=(
    cmake ninja-build pkg-config dpkg-dev tcl
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    wine64 xvfb xauth
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
