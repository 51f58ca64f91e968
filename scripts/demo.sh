#!/usr/bin/env bash
# Runs the desktop program against our own servers on loopback, in a fresh program folder:
# ravonde-service (the maker's service, with its demo catalogue) and platform-sim (the platform's
# hosts, with their demo account), so that the demo account can sign in with no network.
# On a machine without a display the program runs on a virtual one, and the script says where it
# saved a picture of the window.
# Usage: scripts/demo.sh [BUILD_FOLDER]
# RAVONDE_DEMO_EXPORT=xlsx serves the daily coupon list as an .xlsx workbook (default: .xls).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target ravonde ravonde-service platform-sim screen-grab

work=$(mktemp -d "${TMPDIR:-/tmp}/ravonde-demo.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# Wait up to 20 seconds for a line in a file; the line itself.
wait_for() {
  local file=$1 pattern=$2
  for _ in $(seq 200); do
    if [ -f "$file" ] && grep -q "$pattern" "$file"; then
      grep -m1 "$pattern" "$file"
      return 0
    fi
    sleep 0.1
  done
  echo "demo: gave up waiting for $pattern in $file" >&2
  cat "$file" >&2 || true
  return 1
}

ports=()
if [ "$(id -u)" != 0 ]; then ports=(--http-port 18080 --https-port 18443); fi
export_format=()
case ${RAVONDE_DEMO_EXPORT:-xls} in
  xls) ;;
  xlsx) export_format=(--scenario 'coupon-export:{"format":"xlsx"}') ;;
  *) echo "demo: RAVONDE_DEMO_EXPORT is xls or xlsx" >&2; exit 2 ;;
esac
"$build/tools/platform-sim/platform-sim" --dir "$work/platform" "${ports[@]}" \
  "${export_format[@]}" > "$work/platform.out" 2>&1 &
pids+=($!)
wait_for "$work/platform.out" 'settings' >/dev/null
# The simulator's hosts, each "roleHost=address" line of its settings file.
platform_hosts=$(awk '/^\[/{inside = ($0 == "[settings]")} inside && /Host=/' \
  "$work/platform/settings.ini")

# The service key of this run only: never in the source, readable by the user alone. The
# service's promotion links lead to the simulator's click host, not the real one.
umask 077
key=$(tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 16 || true)
{
  printf '[settings]\nserviceKey=%s\n' "$key"
  printf '%s\n' "$platform_hosts"
} > "$work/service.ini"

RAVONDE_SETTINGS=$work/service.ini "$build/tools/service/ravonde-service" \
  --state "$work/service" --port 0 > "$work/service.out" 2>&1 &
pids+=($!)
service=$(wait_for "$work/service.out" '^listening on' | sed 's/^listening on //')

# The program's settings: every platform host role from the simulator, the service, and a fresh
# program folder.
{
  awk '/^\[/{inside = ($0 == "[settings]")} inside' "$work/platform/settings.ini"
  printf 'serviceHost=%s\ncontentHost=%s\nsaleHost=%s\nshortLinkDomain=%s\n' \
    "$service" "$service" "$service" "$service"
  printf 'serviceKey=%s\nprogramFolder=%s\n' "$key" "$work/program"
} > "$work/settings.ini"
mkdir -p "$work/program"
export RAVONDE_SETTINGS=$work/settings.ini

# A promotional text of the demo catalogue, with a shop coupon and a product on the simulator's
# hosts, for the conversion page (choose the promotion channel on the settings page first).
sample=$work/program/demo-text.txt
python3 - "$build/tools/service/demo/catalogue.json" "$work/platform/settings.ini" \
  > "$sample" <<'PY' || rm -f "$sample"
import configparser, json, sys
product = next(p for p in json.load(open(sys.argv[1]))["products"] if p["promotable"])
hosts = configparser.ConfigParser(strict=False)
hosts.read(sys.argv[2])
h = hosts["settings"]
print(f"【今日特价】{product['title']}【剩余128张】")
print(f"领券：https://{h['mobileShopHost']}/shop/coupon.htm"
      "?activity_id=5c0a0000000000000000000000000001&seller_id=2200000002")
print(f"下单：https://{h['itemHost']}/item.htm?id={product['id']}")
print("复制这条信息￥AbCd1234￥，打开【手机淘宝】即可查看")
PY
# The same product shared from the platform's app: a share link and tokens in other forms, for
# the settings page's "增强识别".
shared=$work/program/demo-shared-text.txt
python3 - "$work/platform/settings.ini" > "$shared" <<'PY' || rm -f "$shared"
import configparser, sys
hosts = configparser.ConfigParser(strict=False)
hosts.read(sys.argv[1])
print("【在售价】164.9元")
print(f"【下单链接】https://{hosts['settings']['shareHosts'].split(',')[0]}/h.Item564 CZ0001 Ab3dEfGhIjK")
print("----------")
print("復制这段描述€AbCdEfGhIjK€后到【手淘】")
PY

echo "demo: service on $service, platform hosts from $work/platform/settings.ini"
echo "demo: sign in with the welcome page's links; the simulator's login page has the demo account"
if [ -f "$sample" ]; then
  echo "demo: a text to convert (copy it, choose the channel on the settings page, then paste it):"
  cat "$sample"
fi
if [ -f "$shared" ]; then
  echo "demo: with 增强识别 ticked on the settings page, a text shared from the app converts too:"
  cat "$shared"
fi
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/src/desktop/ravonde"
  exit 0
fi

# No display: run the program on a virtual one, let it load the welcome page, take a picture.
export QT_QUICK_BACKEND=software QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
shot=$(realpath -m "$build/demo-screenshot.png")
rm -f "$shot"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  "$1" 2>"$5" & program=$!
  sleep "$3"
  "$2" "$4"
  kill "$program" 2>/dev/null
  wait "$program" 2>/dev/null || true
' demo "$build/src/desktop/ravonde" "$build/tools/screen-grab/screen-grab" 15 "$shot" \
  "$work/ravonde.log" 2>/dev/null
if [ -f "$shot" ]; then
  echo "demo: no display here; the program ran on a virtual one. Picture of its window: $shot"
else
  echo "demo: no picture was taken" >&2
  exit 1
fi
