#!/usr/bin/env bash
# Conversions as users wait for them: ravonde-cli convert of the demo text and of a 5-link text
# against the platform simulator and ravonde-service on loopback, at each delay of DELAYS (ms per
# client turn, default "0 50"), against the floor: the turns that cannot overlap × the delay.
#
#   bench/conversion_rows.sh BUILD_DIR
#
# A delay above 0 puts the delaying proxy (DELAY_PROXY, default BUILD_DIR/bench/delay-proxy) in
# front of the service, and in front of a loopback CONNECT proxy (connect_proxy.py) through which
# the platform's HTTPS hosts are reached (https_proxy): every request and every client flight of a
# TLS handshake waits the delay. Without the delaying proxy only the 0 ms rows are measured.
# Each row: the median of RUNS runs (default 5) after one cold run, the two texts taking turns;
# the output of every run is compared with the text's first run.
set -euo pipefail

BUILD=$(realpath "${1:?usage: bench/conversion_rows.sh BUILD_DIR}")
RUNS=${RUNS:-5}
DELAYS=${DELAYS:-0 50}
SOURCE=$(realpath "$(dirname "$0")/..")
PY=/usr/bin/python3
CLI=${CLI:-$BUILD/tools/cli/ravonde-cli}  # another build's to compare
SIM="$BUILD/tools/platform-sim/platform-sim"
SERVICE="$BUILD/tools/service/ravonde-service"
DELAY_PROXY=${DELAY_PROXY:-$BUILD/bench/delay-proxy}
for program in "$CLI" "$SIM" "$SERVICE"; do
  if [[ ! -x "$program" ]]; then
    echo "bench/conversion_rows.sh: $program is missing: build it first" >&2
    exit 1
  fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravonde-conversion-bench.XXXXXX")
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [[ -n "${KEEP_WORK:-}" ]] || rm -rf "$WORK"
}
trap cleanup EXIT

# first_line FILE: waits (at most 10 s) for the first whole line a server printed.
first_line() {
  for _ in $(seq 200); do
    if [[ -s "$1" ]] && head -n1 "$1" | grep -q .; then head -n1 "$1"; return; fi
    sleep 0.05
  done
  echo "bench: no line in $1" >&2
  return 1
}

mkdir -p "$WORK/sim" "$WORK/service" "$WORK/program"
"$SIM" --dir "$WORK/sim" --http-port 18680 --https-port 18643 >/dev/null 2>&1 &
PIDS+=($!)
for _ in $(seq 200); do [[ -s "$WORK/sim/settings.ini" ]] && break; sleep 0.05; done
KEY=$(tr -dc 'A-Za-z0-9' </dev/urandom | head -c 16 || true)
printf '[settings]\nserviceKey=%s\nprogramVersion=9.8.7.6\nshortLinkDomain=\n' "$KEY" \
  >"$WORK/service.ini"
RAVONDE_SETTINGS="$WORK/service.ini" "$SERVICE" --state "$WORK/service" --port 0 \
  >"$WORK/service.out" 2>&1 &
PIDS+=($!)
SERVICE_HOST=$(first_line "$WORK/service.out" | sed -n 's/^listening on //p')
setting() { sed -n "s/^$1=//p" "$WORK/sim/settings.ini"; }
CLICK=$(setting clickHost)
SHOP=$(setting mobileShopHost)
ITEM=$(setting itemHost)

# The program's settings: the simulator's hosts and the service at SERVICE_AT.
write_settings() {
  "$PY" - "$WORK/sim/settings.ini" "$1" "$SERVICE_HOST" "$KEY" "$WORK/program" >"$2" <<'PYEOF'
import sys
sim, at, host, key, program = sys.argv[1:]
lines = open(sim).read().splitlines()
extra = ["serviceHost=" + at, "contentHost=" + host, "shortLinkDomain=" + host,
         "serviceKey=" + key, "programVersion=9.8.7.6", "programFolder=" + program]
i = lines.index("[settings]") + 1
print("\n".join(lines[:i] + extra + lines[i:]))
PYEOF
}

# The demo text: a click link that leads to a shop coupon page, and an item link; with the
# default settings the two become one two-in-one link. The 5-link text: the same coupon and four
# items, each converted on its own (All2in1 off).
coupon="https://$SHOP/shop/coupon.htm?activity_id=0123456789abcdef0123456789abcdef&seller_id=2200000123"
tu=$("$PY" -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' "$coupon")
# The first four products of the service's demo catalogue that it promotes.
mapfile -t ids < <("$PY" -c '
import json, sys
products = json.load(open(sys.argv[1]))["products"]
print("\n".join([str(p["id"]) for p in products if p["promotable"]][:4]))' \
  "$BUILD/tools/service/demo/catalogue.json")
printf '【爆款】今日特价\r\n领券：https://%s/t_js?tu=%s\r\n下单：https://%s/item.htm?id=%s\r\n' \
  "$CLICK" "$tu" "$ITEM" "${ids[0]}" >"$WORK/demo.txt"
{
  printf '【合集】\r\n领券：https://%s/t_js?tu=%s\r\n' "$CLICK" "$tu"
  for id in "${ids[@]}"; do printf '下单：https://%s/item.htm?id=%s\r\n' "$ITEM" "$id"; done
} >"$WORK/five.txt"
declare -A OPTIONS=([demo]="" [five]="--set All2in1=0")
# The turns that cannot overlap, at the least: the sign-in (viper), the click page, the coupon
# page, then per item its details and its promotion link, and last the token and short link of
# the last one (demo: the two-in-one request beside the item's token, then the two-in-one
# link's token and short link).
declare -A FLOOR_TURNS=([demo]=8 [five]=13)
# TLS handshakes in that chain through the proxies: CONNECT and the ClientHello of each new
# connection to the click host, the shop host (the walk, then its details) and, for the demo,
# the coupon landing host.
declare -A HANDSHAKE_TURNS=([demo]=6 [five]=4)

RESULTS="$WORK/results.tsv"
: >"$RESULTS"
convert() {  # TEXT DELAY RUN
  local start end
  start=$(date +%s%N)
  # shellcheck disable=SC2086
  "$CLI" convert --uid 20240601 --set AdZone=45 --set Loc=67 ${OPTIONS[$1]} \
    --library "$WORK/library" <"$WORK/$1.txt" >"$WORK/out.$1.$2.$3" 2>"$WORK/log.$1.$2.$3"
  end=$(date +%s%N)
  echo -e "$1\t$2\t$3\t$(((end - start) / 1000))e-6" >>"$RESULTS"
}

for delay in $DELAYS; do
  proxies=()
  if ((delay == 0)); then
    write_settings "$SERVICE_HOST" "$WORK/settings-$delay.ini"
    unset https_proxy
  else
    if [[ ! -x "$DELAY_PROXY" ]]; then
      echo "bench: no delaying proxy at $DELAY_PROXY; the $delay ms rows are left out" >&2
      continue
    fi
    "$PY" "$SOURCE/bench/connect_proxy.py" --lifetime 1800 >"$WORK/connect.out" &
    PIDS+=($!)
    proxies+=($!)
    connect_port=$(first_line "$WORK/connect.out" | sed -n 's/^port //p')
    "$DELAY_PROXY" "$delay" "$SERVICE_HOST" "127.0.0.1:$connect_port" --lifetime 1800 \
      >"$WORK/delay.out" &
    PIDS+=($!)
    proxies+=($!)
    for _ in $(seq 200); do (($(wc -l <"$WORK/delay.out") >= 2)) && break; sleep 0.05; done
    service_port=$(sed -n '1s/^port //p' "$WORK/delay.out")
    tunnel_port=$(sed -n '2s/^port //p' "$WORK/delay.out")
    write_settings "127.0.0.1:$service_port" "$WORK/settings-$delay.ini"
    export https_proxy="http://127.0.0.1:$tunnel_port"
  fi
  export RAVONDE_SETTINGS="$WORK/settings-$delay.ini"
  for run in cold $(seq "$RUNS"); do
    convert demo "$delay" "$run"
    convert five "$delay" "$run"
  done
  for pid in "${proxies[@]}"; do kill "$pid" 2>/dev/null || true; done
done
unset https_proxy

"$PY" - "$RESULTS" "$WORK" "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)" \
  "${FLOOR_TURNS[demo]}" "${HANDSHAKE_TURNS[demo]}" "${FLOOR_TURNS[five]}" "${HANDSHAKE_TURNS[five]}" <<'PYEOF'
import statistics, sys
results, work, when, cores, load = sys.argv[1:6]
turns = {"demo": (int(sys.argv[6]), int(sys.argv[7])), "five": (int(sys.argv[8]), int(sys.argv[9]))}
names = {"demo": "demo text (coupon + item, two-in-one)", "five": "5-link text (coupon + 4 items, All2in1 off)"}
rows = {}
first = {}
for line in open(results):
    text, delay, run, wall = line.split("\t")
    rows.setdefault((text, int(delay)), []).append((run, float(wall)))
    first.setdefault(text, f"{delay}.{run}")
def same(text, delay, run):
    a = open(f"{work}/out.{text}.{first[text]}", "rb").read()
    b = open(f"{work}/out.{text}.{delay}.{run}", "rb").read()
    return a == b and len(a) > 0
print(f"{when}, {cores} cores, load {load}; warm = median of the warm runs; floor = turns that "
      "cannot overlap × delay (requests; with handshakes: + CONNECT and ClientHello of each new "
      "TLS connection in that chain)")
print()
print("| Text | Delay ms | Cold s | Warm s | Floor s (requests / with handshakes) | Warm / floor | Same output |")
print("|---|---|---|---|---|---|---|")
medians = {}
for (text, delay), runs in sorted(rows.items(), key=lambda kv: (kv[0][1], kv[0][0])):
    cold = [w for r, w in runs if r == "cold"][0]
    warm = statistics.median(w for r, w in runs if r != "cold")
    medians[(text, delay)] = warm
    requests, handshakes = turns[text]
    floor = requests * delay / 1000
    floor_tls = (requests + handshakes) * delay / 1000
    ratio = f"{warm / floor:.2f} / {warm / floor_tls:.2f}" if delay else "-"
    ok = all(same(text, delay, r) for r, _ in runs)
    print(f"| {names[text]} | {delay} | {cold:.3f} | {warm:.3f} | {floor:.3f} / {floor_tls:.3f} | "
          f"{ratio} | {'yes' if ok else 'NO'} |")
print()
for delay in sorted({d for _, d in medians}):
    if ("demo", delay) in medians and ("five", delay) in medians:
        print(f"5-link / demo at {delay} ms: {medians[('five', delay)] / medians[('demo', delay)]:.2f}")
PYEOF
