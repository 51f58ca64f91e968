#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build (64-bit, MinGW-w64, static) from Debian's
# source packages, and prints the folder they are installed in. The source entries are those of
# this machine's apt sources, as deb-src, in an apt state of the script's own. The folder is
# ${RAVONDE_WINDOWS_CACHE:-~/.cache/ravonde-windows}/deps-<hash>, the hash being that of this
# script and of what it builds with: a second run only prints it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh windows >&2

triple=x86_64-w64-mingw32
toolchain=$root/cmake/MinGW-w64.cmake
jobs=$(nproc)
hash=$(cat scripts/windows-deps.sh "$toolchain" src/platform/win32/iconv/iconv.h src/platform/win32/iconv/localcharset.h |
  sha256sum | cut -c1-16)
cache=${RAVONDE_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ravonde-windows}
deps=$cache/deps-$hash

build_deps() {
  local work
  work=$(mktemp -d "$cache/work.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  rm -rf "$deps"
  mkdir -p "$deps/include" "$deps/lib/pkgconfig" "$work/apt/lists/partial" "$work/apt/parts" "$work/src"

  # The machine's own sources, as source entries, in an apt state of our own.
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed -E 's/^Types:.*$/Types: deb-src/' "$f" >"$work/apt/parts/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$f" >"$work/apt/parts/$(basename "$f")"
  done
  local apt=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/parts"
    -o "Dir::State::Lists=$work/apt/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
  apt-get "${apt[@]}" update -qq

  # Unpacks a source package (its Debian patches applied) and prints its folder. A mirror can
  # lag behind its index: then the package's other versions are tried, newest first.
  fetch() {
    local package=$1 version
    (
      cd "$work/src"
      apt-get "${apt[@]}" source -qq "$package" >/dev/null 2>&1 && exit 0
      for version in $(apt-cache "${apt[@]}" showsrc "$package" | sed -n 's/^Version: //p' |
        sort -rV); do
        apt-get "${apt[@]}" source -qq "$package=$version" >/dev/null 2>&1 && exit 0
      done
      echo "cannot fetch the source package $package" >&2
      exit 1
    )
    find "$work/src" -maxdepth 1 -type d -name "$package-*" | head -n 1
  }

  cmake_dep() {
    local source=$1
    shift
    cmake -S "$source" -B "$source/_windows" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DRAVONDE_WINDOWS_DEPS="$deps" \
      -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >/dev/null
    cmake --build "$source/_windows" -j "$jobs" >/dev/null
    cmake --install "$source/_windows" >/dev/null
  }

  local cc="$triple-gcc-posix -O2"
  local src

  echo "Windows libraries: curl (Schannel)"
  src=$(fetch curl)
  cmake_dep "$src" -DBUILD_CURL_EXE=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_ZLIB=ON -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DENABLE_UNIX_SOCKETS=OFF -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none

  echo "Windows libraries: PCRE2"
  src=$(fetch pcre2)
  cmake_dep "$src" -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF

  echo "Windows libraries: libzip"
  src=$(fetch libzip)
  cmake_dep "$src" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # A static libzip is used without dllimport.
  sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DZIP_STATIC|' "$deps/lib/pkgconfig/libzip.pc"

  echo "Windows libraries: pugixml, GoogleTest, nlohmann-json"
  cmake_dep "$(fetch pugixml)" -DPUGIXML_BUILD_TESTS=OFF
  cmake_dep "$(fetch googletest)" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
  cmake_dep "$(fetch nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON

  echo "Windows libraries: libjpeg-turbo, libpng, giflib"
  cmake_dep "$(fetch libjpeg-turbo)" -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  cmake_dep "$(fetch libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF
  src=$(fetch giflib)
  (
    cd "$src"
    for f in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
      $cc -c "$f.c" -o "$f.o"
    done
    "$triple-ar" rcs "$deps/lib/libgif.a" ./*.o
    cp gif_lib.h "$deps/include/"
  )

  echo "Windows libraries: FreeXL"
  src=$(fetch freexl)
  (
    cd "$src"
    # The configuration its makers keep for Windows; iconv is ours (src/platform/win32/iconv).
    cp config-msvc.h config.h
    $cc -I. -Iheaders -I"$root/src/platform/win32/iconv" -c src/freexl.c -o freexl.o
    "$triple-ar" rcs "$deps/lib/libfreexl.a" freexl.o
    cp headers/freexl.h "$deps/include/"
  )
  cat >"$deps/lib/pkgconfig/freexl.pc" <<EOF
prefix=$deps
Name: freexl
Description: .xls reader (its iconv comes from the program)
Version: 1
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lfreexl
EOF

  echo "Windows libraries: cpp-httplib"
  src=$(fetch cpp-httplib)
  cp "$src/httplib.h" "$deps/include/"
  cat >"$deps/lib/pkgconfig/cpp-httplib.pc" <<EOF
prefix=$deps
Name: cpp-httplib
Description: HTTP server and client, one header
Version: 0.11
Cflags: -I\${prefix}/include
Libs: -lws2_32 -lcrypt32
EOF

  echo "Windows libraries: SQLite"
  src=$(fetch sqlite3)
  (
    # The one-file form of SQLite is generated by its own build, on this machine.
    mkdir -p "$src/_native"
    cd "$src/_native"
    ../configure --disable-tcl >/dev/null
    make sqlite3.c >/dev/null
    $cc -DSQLITE_THREADSAFE=1 -DSQLITE_DQS=0 -c sqlite3.c -o sqlite3.o
    "$triple-ar" rcs "$deps/lib/libsqlite3.a" sqlite3.o
    cp sqlite3.h sqlite3ext.h "$deps/include/"
  )

  touch "$deps/.complete"
}

mkdir -p "$cache"
if [ ! -f "$deps/.complete" ]; then
  echo "Building the Windows libraries into $deps (once for this script)" >&2
  build_deps >&2
fi
echo "$deps"
