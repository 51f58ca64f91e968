#!/usr/bin/env bash
# Starts ravonde-service with its demo catalogue on 127.0.0.1:8790 (the build's default service
# host) and talks to it through ravonde-cli. The settings file that both read holds a service key
# made for this run only.
# Usage: tools/service/demo.sh [BUILD_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
service=$build/tools/service/ravonde-service
cli=$build/tools/cli/ravonde-cli

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

key=$(tr -dc 'A-Za-z0-9' < /dev/urandom | head -c 16 || true)
printf '[settings]\nserviceKey=%s\n' "$key" > "$work/settings.ini"
chmod 600 "$work/settings.ini"
export RAVONDE_SETTINGS=$work/settings.ini

"$service" --state "$work/state" > "$work/service.out" &
pid=$!
for _ in $(seq 50); do
  grep -q '^listening' "$work/service.out" && break
  sleep 0.1
done
cat "$work/service.out"

echo "== sign-in of member 10001 (viper)"
"$cli" call --uid 10001 viper '{"id":10001,"nick":"演示账号"}'
echo "== search (auction)"
"$cli" call --uid 10001 auction '{"q":"连衣裙","pagesize":40,"page":1,"minrate":0,"coupon":true}'
echo "== short link"
"$cli" shortlink --uid 10001 'https://item.taobao.com/item.htm?id=560000000564'
echo "== the welcome page's login links"
welcome=$(sed -n 's/^welcome page //p' "$work/service.out")
curl -s "$welcome" | grep -o 'kavelo://login/[a-z]*'
