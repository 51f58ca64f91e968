#!/usr/bin/env bash
# Builds the Debian packages of a build folder (configured with -DCMAKE_INSTALL_PREFIX=/usr and
# built), checks them with lintian, unpacks them into a temporary root, starts the installed
# service with its unit's command line and the installed desktop program on a virtual display
# against it (with the build's platform simulator for the platform's hosts), and checks that the
# program reached its welcome page with the user's data in the XDG folders.
# Usage: scripts/package-test.sh BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
source=$PWD
build=$(realpath "${1:?usage: scripts/package-test.sh BUILD_FOLDER}")
started=$SECONDS

fail() {
  echo "package-test: $*" >&2
  exit 1
}
step() { echo "package-test: $* ($((SECONDS - started)) s)"; }

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
[ "$prefix" = /usr ] || fail "$build is configured for $prefix; packages need -DCMAKE_INSTALL_PREFIX=/usr"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

work=$(mktemp -d "${TMPDIR:-/tmp}/ravonde-package.XXXXXX")
root=$work/root
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Wait up to $3 seconds for a line in a file; prints the line.
wait_for() {
  local file=$1 pattern=$2 seconds=${3:-20}
  for _ in $(seq $((seconds * 10))); do
    if [ -f "$file" ] && grep -q -- "$pattern" "$file"; then
      grep -m1 -- "$pattern" "$file"
      return 0
    fi
    sleep 0.1
  done
  echo "package-test: gave up waiting for '$pattern' in $file:" >&2
  cat "$file" >&2 || true
  return 1
}

# The packages, from what the build folder already holds.
rm -rf "$build/packages"
# Brings the packages' configuration up to date (cpack reads it before it builds anything).
cmake --build "$build" --target ravonde-package-files >/dev/null
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
desktop_deb=$(ls "$build"/packages/ravonde_"$version"_*.deb)
service_deb=$(ls "$build"/packages/ravonde-service_"$version"_*.deb)
step "built $(basename "$desktop_deb") and $(basename "$service_deb")"

for deb in "$desktop_deb" "$service_deb"; do
  echo "== $(basename "$deb")"
  dpkg-deb --field "$deb" Package Version Depends Recommends
  dpkg-deb --contents "$deb" | awk '$6 !~ /\/$/ {
    if ($6 ~ /\/demo\/images\//) pictures++; else print $1, $6
  } END { if (pictures) print "   and " pictures " pictures in usr/share/ravonde-service/demo/images" }'
done

# No error from lintian; its other findings are shown. Root may run it: the packages are only
# read.
lintian --allow-root --fail-on error --display-level '>=warning' "$desktop_deb" "$service_deb" \
  || fail "lintian reports errors"
step "lintian: no errors"

# Unpacked as dpkg would install them (no maintainer scripts: no system user is made here).
mkdir -p "$root"
dpkg-deb -x "$desktop_deb" "$root"
dpkg-deb -x "$service_deb" "$root"

# Nothing installed names the build or the source tree (the programs are stripped; their text is
# not checked, as the spreadsheet reader's lookup keeps the build's place as its last resort).
while IFS= read -r -d '' file; do
  [ "$(head -c 4 "$file")" = $'\x7fELF' ] && continue
  if grep -qF -e "$build" -e "$source" "$file"; then fail "$file names the build or source tree"; fi
done < <(find "$root" -type f ! -name '*.gz' ! -name '*.png' -print0)
for page in "$root"/usr/share/man/man1/*.gz; do
  if zcat "$page" | grep -qF -e "$build" -e "$source"; then fail "$page names the build tree"; fi
done

desktop-file-validate "$root/usr/share/applications/org.ravonde.Ravonde.desktop" \
  || fail "desktop-file-validate reports errors"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.ravonde.Ravonde.metainfo.xml" \
  || fail "appstreamcli validate reports errors"
step "desktop entry and AppStream data valid"

# Version and help need no display.
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/ravonde" --version)" = "ravonde $version" ] \
  || fail "ravonde --version does not say $version"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/ravonde" --help | grep -q "XDG_DATA_HOME" \
  || fail "ravonde --help does not name the data folder"
[ "$("$root/usr/bin/ravonde-cli" --version)" = "ravonde-cli $version" ] \
  || fail "ravonde-cli --version does not say $version"

# The installed command-line front runs its installed spreadsheet reader.
reader=$root/usr/libexec/ravonde/ravonde-xls-reader
[ -x "$reader" ] || fail "no $reader"
tools/coupon-export/make_coupon_export.py --rows 20 "$work/export.xls" >/dev/null
mkdir -p "$work/library"
imported=$("$root/usr/bin/ravonde-cli" import "$work/export.xls" --library "$work/library" --quiet) \
  || fail "the installed ravonde-cli could not import a spreadsheet"
grep -q '^imported [1-9]' <<<"$imported" || fail "the import stored nothing: $imported"

# The service, started with its unit's command line: the installed files, a temporary state
# folder and settings in place of the system's.
unit=$root/lib/systemd/system/ravonde-service.service
# systemd's own rating of the unit's sandbox, where systemd is at hand: "OK" is 2.0 or less.
if command -v systemd-analyze >/dev/null; then
  exposure=$(systemd-analyze security --offline=true --root="$root" ravonde-service.service 2>&1 \
    | sed -n 's/.*Overall exposure level for ravonde-service.service: \([0-9.]*\).*/\1/p')
  [ -n "$exposure" ] || fail "systemd-analyze did not rate the unit"
  awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "the unit's exposure is $exposure"
  step "the unit's exposure level by systemd-analyze: $exposure"
fi
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ -n "$exec_start" ] || fail "no ExecStart in $unit"
read -ra service <<<"$exec_start"
for i in "${!service[@]}"; do
  case ${service[i]} in
    /etc/ravonde-service/ravonde-service.conf) service[i]=$work/service.conf ;;
    /var/lib/ravonde-service) service[i]=$work/service-state ;;
    /usr/*) service[i]=$root${service[i]} ;;
  esac
done
umask 077
key=$(tr -dc 'A-Za-z0-9' </dev/urandom | head -c 16 || true)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
printf '[settings]\nserviceKey=%s\nserviceHost=127.0.0.1:%s\n' "$key" "$port" >"$work/service.conf"
mkdir -p "$work/service-state"
env -u RAVONDE_SETTINGS "${service[@]}" >"$work/service.out" 2>&1 &
pids+=($!)
wait_for "$work/service.out" "^listening on 127.0.0.1:$port" >/dev/null
step "the installed service listens on 127.0.0.1:$port"

ports=()
if [ "$(id -u)" != 0 ]; then ports=(--http-port 18080 --https-port 18443); fi
"$build/tools/platform-sim/platform-sim" --dir "$work/platform" "${ports[@]}" \
  >"$work/platform.out" 2>&1 &
pids+=($!)
wait_for "$work/platform.out" 'settings' >/dev/null

# The user: a home of its own with the XDG folders in it, the settings in the user's settings
# file (no RAVONDE_SETTINGS). Root runs the program as nobody, as a desktop user is not root.
umask 022
home=$work/home
mkdir -p "$home/.config/ravonde" "$home/.local/share" "$home/run" "$home/tmp"
chmod 700 "$home/run"
{
  awk '/^\[/{inside = ($0 == "[settings]")} inside' "$work/platform/settings.ini"
  printf 'serviceHost=127.0.0.1:%s\ncontentHost=127.0.0.1:%s\nsaleHost=127.0.0.1:%s\n' \
    "$port" "$port" "$port"
  printf 'shortLinkDomain=127.0.0.1:%s\nserviceKey=%s\n' "$port" "$key"
} >"$home/.config/ravonde/settings.ini"
as_user=()
if [ "$(id -u)" = 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
  chown -R 65534:65534 "$home"
  chmod 755 "$work"
fi
# Where the program was unpacked it may not write, like a program under /usr.
chmod -R a-w "$root"
before=$(find "$root" | sort | md5sum)

"${as_user[@]}" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" \
  XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_RUNTIME_DIR="$home/run" TMPDIR="$home/tmp" \
  QTWEBENGINE_DISABLE_SANDBOX=1 QT_QUICK_BACKEND=software \
  QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    "$1" >"$2" 2>&1 & program=$!
    for _ in $(seq 900); do
      grep -q "welcome page shown" "$2" && break
      kill -0 "$program" 2>/dev/null || break
      sleep 0.1
    done
    xwininfo -root -tree >"$3" 2>&1 || true
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null || true
  ' package-test "$root/usr/bin/ravonde" "$home/tmp/ravonde.log" "$home/tmp/windows.txt"
log=$home/tmp/ravonde.log
grep -q "welcome page shown: http://127.0.0.1:$port/.*/welcome" "$log" \
  || { cat "$log" >&2; fail "the installed program did not reach its welcome page"; }
grep -q '"Ravonde"' "$home/tmp/windows.txt" || fail "no window named Ravonde on the display"
grep '^ravonde: ' "$log" | sed 's/^/  /'
step "the installed program reached its welcome page"

# The user's data landed in the XDG folders, and nothing beside the program.
data=$home/.local/share/ravonde
grep -qF "settings file $home/.config/ravonde/settings.ini" "$log" \
  || fail "the log does not name the user's settings file"
grep -qF "program folder $data/" "$log" || fail "the log does not name $data/"
for folder in Data Images QQLink Plugins; do
  [ -d "$data/$folder" ] || fail "no $data/$folder"
done
[ "$(find "$root" | sort | md5sum)" = "$before" ] || fail "the program wrote into its installed tree"
step "the user's folders are in $data; passed"
