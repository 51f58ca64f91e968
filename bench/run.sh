#!/usr/bin/env bash
# Whole-process benchmarks of ravonde-cli against reference tools, at three input sizes.
#
#   bench/run.sh [--build] BUILD_DIR [small|all]
#
# Runs what BUILD_DIR has built (ravonde-cli, its spreadsheet reader, import-floor, platform-sim,
# delay-proxy) as it is: the build measured is the one given, its compiler and flags named above
# the table; --build builds those targets in it first. Generates the inputs into a temporary
# folder and, for every path and size, runs ours and each reference as whole processes under
# /usr/bin/time. "cold" is the first run after the
# input was generated (no cache is dropped: that needs root); "warm" is the median of RUNS more
# runs (default 5), ours and the reference taking turns. Outputs of both sides are compared
# (byte for byte unless the table's note names a normalisation). Every ratio is ours / reference.
#
# SECTIONS (default "find-links cipher import download network conversion") picks the paths
# run. A section is a block "if wanted NAME; then ... fi" below; start_sim starts the platform simulator (its
# settings in $WORK/sim/settings.ini), start_delay_proxy DELAY_MS HOST:PORT... puts the delaying
# proxy in front of hosts (their delayed ports in PROXY_PORTS, in order), pair runs and records
# the sides in turns, and note LINE prints a line under the table (a floor, a condition).
set -euo pipefail

BUILD_FIRST=0
if [[ "${1:-}" == --build ]]; then
  BUILD_FIRST=1
  shift
fi
BUILD=$(realpath "${1:?usage: bench/run.sh [--build] BUILD_DIR [small|all]}")
SCOPE=${2:-all}
RUNS=${RUNS:-5}
SECTIONS=${SECTIONS:-find-links cipher import download network conversion}
SOURCE=$(realpath "$(dirname "$0")/..")
PY=/usr/bin/python3  # the system Python, which has xlwt for the export generator

wanted() { [[ " $SECTIONS " == *" $1 "* ]]; }

if ((BUILD_FIRST)); then
  cmake --build "$BUILD" --target ravonde-cli ravonde-xls-reader import-floor platform-sim \
    delay-proxy >&2
fi
CLI="$BUILD/tools/cli/ravonde-cli"
FLOOR="$BUILD/bench/import-floor"
SIM="$BUILD/tools/platform-sim/platform-sim"
PROXY="$BUILD/bench/delay-proxy"
for program in "$CLI" "$BUILD/src/coupons/ravonde-xls-reader" "$FLOOR" "$SIM" "$PROXY"; do
  if [[ ! -x "$program" ]]; then
    echo "bench/run.sh: $program is missing: build it, or pass --build" >&2
    exit 1
  fi
done

# The build measured: its type, compiler and C++ flags, as its cache holds them.
build_flags() {
  local cache="$BUILD/CMakeCache.txt" type compiler flags typed
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$cache")
  flags=$(sed -n 's/^CMAKE_CXX_FLAGS:[A-Z]*=//p' "$cache")
  typed=$(sed -n "s/^CMAKE_CXX_FLAGS_${type^^}:[A-Z]*=//p" "$cache")
  echo "build measured: $BUILD, type ${type:-none}, $("$compiler" --version | head -1), C++ flags" \
    "\"$flags $typed\""
}

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ravonde-run-bench.XXXXXX")
SIM_PID=
PROXY_PIDS=()
cleanup() {
  if [[ -n "$SIM_PID" ]]; then kill "$SIM_PID" 2>/dev/null || true; fi
  for pid in "${PROXY_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
RESULTS="$WORK/results.tsv"
NOTES="$WORK/notes.txt"
: >"$RESULTS"
: >"$NOTES"
note() { echo "$*" >>"$NOTES"; }

# Sizes: text and byte inputs in MiB, coupon exports in rows.
if [[ "$SCOPE" == small ]]; then
  TEXT_SIZES=(1 2 4) BYTE_SIZES=(1 2 4) ROWS=(1000 2000 4000)
else
  TEXT_SIZES=(5 20 50) BYTE_SIZES=(4 16 64) ROWS=(4095 16383 65535)
fi

# measure IN OUT COMMAND...: runs COMMAND once with standard input and output on the files;
# prints "wall_s user_s system_s maxrss_kib". A command that fails stops the script.
measure() {
  local in=$1 out=$2
  shift 2
  local start end
  start=$(date +%s%N)
  if ! /usr/bin/time -f "%U %S %M" -o "$WORK/time" "$@" <"$in" >"$out"; then
    echo "bench/run.sh: failed: $*" >&2
    return 1
  fi
  end=$(date +%s%N)
  read -r user sys rss <"$WORK/time"
  echo "$(((end - start) / 1000))e-6 $user $sys $rss"
}

# pair PATH SIZE IN NAME=COMMAND...: each side's cold run, then RUNS warm runs of every side in
# turn, all recorded; prepare_run INDEX is called before each run.
pair() {
  local path=$1 size=$2 in=$3
  shift 3
  # The sides: NAME=COMMAND strings, evaluated by bash, output into $WORK/out.<index>.
  local -a names=() commands=()
  for side in "$@"; do
    names+=("${side%%=*}")
    commands+=("${side#*=}")
  done
  local i run figures
  for i in "${!names[@]}"; do
    prepare_run "$i"
    figures=$(measure "$in" "$WORK/out.$i" bash -c "exec ${commands[$i]}")
    echo -e "$path\t$size\t${names[$i]}\tcold\t$figures" >>"$RESULTS"
  done
  for ((run = 0; run < RUNS; run++)); do
    for i in "${!names[@]}"; do
      prepare_run "$i"
      figures=$(measure "$in" "$WORK/out.$i" bash -c "exec ${commands[$i]}")
      echo -e "$path\t$size\t${names[$i]}\twarm\t$figures" >>"$RESULTS"
    done
  done
}
prepare_run() { :; }

# same PATH SIZE SIDE VERDICT: records whether SIDE's output matched the first side's.
same() {
  echo -e "$1\t$2\t$3\tsame\t$4" >>"$RESULTS"
}
compare_files() {
  if cmp -s "$1" "$2"; then echo yes; else echo "NO"; fi
}

# --- find-links: promotional text, links among Chinese text, one match per output line.
PATTERN='(http|ftp|https):\/\/[\w\-_]+(\.[\w\-_]+)+([\w\-\.,@?^=%&:/~\+#]*[\w\-\@?^=%&amp;/~\+#])?'
export PATTERN
make_text() {
  "$PY" - "$1" "$2" <<'EOF'
import random, sys
size = int(sys.argv[2]) << 20
random.seed(20240611)
words = ["女士", "新款", "连衣裙", "券后价", "领券", "下单", "包邮", "正品", "限时", "秒杀",
         "天猫", "旗舰店", "满99元减10元", "【今日必抢】", "！", "，", "。", "Hello", "price", "59.9"]
links = ["https://s.click.taobao.com/t?e=m%3D2%26s%3D{}", "http://item.taobao.com/item.htm?id={}",
         "https://uland.taobao.com/coupon/edetail?activityId={}&itemId=5{}",
         "ftp://files.example.cn/promo/{}.zip", "http://detail.tmall.com/item.htm?id={}&amp;spm=a.b"]
out, total = [], 0
while total < size:
    line = " ".join(random.choice(words) for _ in range(random.randint(3, 12)))
    if random.random() < 0.6:
        link = random.choice(links).format(random.randint(10**5, 10**12), random.randint(0, 99))
        line += " " + link + " " + random.choice(words)
    line += "\n"
    data = line.encode()
    out.append(data)
    total += len(data)
open(sys.argv[1], "wb").write(b"".join(out)[:size])
EOF
}
PYTHON_FIND='import re, os, sys
data = sys.stdin.buffer.read()
sys.stdout.buffer.write(b"".join(m.group(0) + b"\n" for m in re.finditer(os.environb[b"PATTERN"], data)))'
export PYTHON_FIND

wanted find-links && for size in "${TEXT_SIZES[@]}"; do
  in="$WORK/text-$size"
  make_text "$in" "$size"
  pair find-links "${size} MiB" "$in" \
    "ours=$CLI find-links" \
    "grep -oP=env LC_ALL=C grep -oP \"\$PATTERN\"" \
    "python re=$PY -c \"\$PYTHON_FIND\""
  same find-links "${size} MiB" "grep -oP" "$(compare_files "$WORK/out.0" "$WORK/out.1")"
  same find-links "${size} MiB" "python re" "$(compare_files "$WORK/out.0" "$WORK/out.2")"
  rm -f "$in"
done

# --- encrypt / decrypt: random bytes, AES-128-ECB with PKCS #7 padding, Base64.
KEY=BenchKey-16bytes
KEY_HEX=$(printf %s "$KEY" | od -An -tx1 | tr -d ' \n')
export RAVONDE_CIPHER_KEY=$KEY KEY_HEX
# Our Base64 lines are 76 characters with CR LF, openssl's 64 with LF: the encrypted outputs are
# compared with every line break removed, and our wrapping is checked on its own.
wrapping_ok() {
  "$PY" -c '
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
sys.exit(any(len(l) != 76 for l in lines[:-1]) or len(lines[-1]) >= 76 or b"\n" in lines[-1])' "$1"
}
wanted cipher && for size in "${BYTE_SIZES[@]}"; do
  in="$WORK/bytes-$size"
  head -c "$((size << 20))" /dev/urandom >"$in"
  pair encrypt "${size} MiB" "$in" \
    "ours=$CLI encrypt" \
    "openssl enc=openssl enc -aes-128-ecb -nosalt -K \"\$KEY_HEX\" -a"
  tr -d '\r\n' <"$WORK/out.0" >"$WORK/ours.flat"
  tr -d '\n' <"$WORK/out.1" >"$WORK/theirs.flat"
  verdict=$(compare_files "$WORK/ours.flat" "$WORK/theirs.flat")
  if ! wrapping_ok "$WORK/out.0"; then verdict="NO (wrapping)"; fi
  same encrypt "${size} MiB" "openssl enc" "$verdict"
  # Both decipher our Base64; openssl keeps the padding too (-nopad), as ours does.
  mv "$WORK/out.0" "$WORK/cipher.b64"
  pair decrypt "${size} MiB" "$WORK/cipher.b64" \
    "ours=$CLI decrypt" \
    "openssl enc -d=openssl enc -d -aes-128-ecb -nosalt -nopad -K \"\$KEY_HEX\" -a"
  same decrypt "${size} MiB" "openssl enc -d" "$(compare_files "$WORK/out.0" "$WORK/out.1")"
  rm -f "$in" "$WORK/cipher.b64"
done

# --- import and coupons search: generated coupon exports.
export CLI FLOOR
# The .xlsx reference: openpyxl reading the sheet in its streaming mode and the floor's insert of
# the same 16 cells in one transaction, with no conversion.
OPENPYXL_IMPORT='import sqlite3, sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheet = book.worksheets[0]
db = sqlite3.connect(sys.argv[2])
db.execute("create table coupons(id INTEGER primary key,title text,image text,class text,"
           "link text,price REAL,rate REAL,tmall INTEGER,couponId text,couponSurplus INTEGER,"
           "couponPrice REAL,couponMinPrice REAL,start INTEGER,expires INTEGER,couponURL text,"
           "URL text)")
cells = (0, 1, 2, 4, 5, 6, 8, 13, 14, 16, 17, 17, 18, 19, 20, 21)
insert = ("insert or ignore into coupons(id,title,image,class,link,price,rate,tmall,couponId,"
          "couponSurplus,couponPrice,couponMinPrice,start,expires,couponURL,URL) "
          "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
rows = 0
for row in sheet.iter_rows(min_row=2, values_only=True):
    row = tuple(row) + (None,) * (22 - len(row))
    db.execute(insert, [row[i] if not isinstance(row[i], float) or not row[i].is_integer()
                        else int(row[i]) for i in cells])
    rows += 1
db.commit()
print("imported %d rows" % rows)'
export OPENPYXL_IMPORT
LIBRARY_RUN=0
wanted import && for rows in "${ROWS[@]}"; do
  xls="$WORK/export-$rows.xls"
  "$PY" "$SOURCE/tools/coupon-export/make_coupon_export.py" "$xls" --rows "$rows" >/dev/null
  # Every run imports into a new folder: the import replaces the table, the floor creates it.
  prepare_run() {
    LIBRARY_RUN=$((LIBRARY_RUN + 1))
    export TARGET="$WORK/import-$LIBRARY_RUN"
    mkdir -p "$TARGET"
  }
  export XLS=$xls
  pair import "$rows rows" /dev/null \
    "ours=\"\$CLI\" import \"\$XLS\" --library \"\$TARGET\" --quiet" \
    "import-floor=\"\$FLOOR\" \"\$XLS\" \"\$TARGET/floor.db\""
  prepare_run() { :; }
  # The floor stores the cells as they are, ours converts coupon texts and dates: compared are the
  # stored ids and titles, in id order.
  ours_db="$WORK/import-$((LIBRARY_RUN - 1))/0.cdb"
  floor_db="$WORK/import-$LIBRARY_RUN/floor.db"
  sqlite3 "$ours_db" "select id, title from coupons order by id" >"$WORK/ours.rows"
  sqlite3 "$floor_db" "select id, title from coupons order by id" >"$WORK/floor.rows"
  same import "$rows rows" import-floor "$(compare_files "$WORK/ours.rows" "$WORK/floor.rows")"

  library="$WORK/library-$rows"
  mkdir -p "$library"
  cp "$ours_db" "$library/0.cdb"
  export LIBRARY=$library
  SEARCH_SQL="select id, title, printf('%.2f', price), printf('%.2f', couponPrice),
    printf('%.2f', couponMinPrice), printf('%.2f', rate), case when tmall = 1 then 1 else 0 end, URL
    from coupons where title like '%女士%' or class like '%女士%'"
  export SEARCH_SQL
  pair "coupons search" "$rows rows" /dev/null \
    "ours=\"\$CLI\" coupons search 女士 --library \"\$LIBRARY\"" \
    "sqlite3=sqlite3 -separator \$'\\t' \"\$LIBRARY/0.cdb\" \"\$SEARCH_SQL\""
  same "coupons search" "$rows rows" sqlite3 "$(compare_files "$WORK/out.0" "$WORK/out.1")"
  rm -rf "$WORK"/import-* "$library"

  # The same rows as an .xlsx workbook (texts in the shared strings, as spreadsheet programs
  # write them), against our .xls import of them and against openpyxl's streaming (read-only)
  # reading with the same insert as the floor's.
  xlsx="$WORK/export-$rows.xlsx"
  "$PY" "$SOURCE/tools/coupon-export/make_coupon_export.py" "$xlsx" --rows "$rows" >/dev/null
  export XLSX=$xlsx
  prepare_run() {
    LIBRARY_RUN=$((LIBRARY_RUN + 1))
    export TARGET="$WORK/import-$LIBRARY_RUN"
    mkdir -p "$TARGET"
  }
  first_run=$((LIBRARY_RUN + 1))
  pair "import .xlsx" "$rows rows" /dev/null \
    "ours=\"\$CLI\" import \"\$XLSX\" --library \"\$TARGET\" --quiet" \
    "ours .xls=\"\$CLI\" import \"\$XLS\" --library \"\$TARGET\" --quiet" \
    "openpyxl=\"$PY\" -c \"\$OPENPYXL_IMPORT\" \"\$XLSX\" \"\$TARGET/floor.db\""
  prepare_run() { :; }
  # The cold runs: ours .xlsx, ours .xls, openpyxl. Compared: every stored column with our .xls
  # import, the stored ids and titles with openpyxl's.
  xlsx_db="$WORK/import-$first_run/0.cdb"
  xls_db="$WORK/import-$((first_run + 1))/0.cdb"
  openpyxl_db="$WORK/import-$((first_run + 2))/floor.db"
  sqlite3 "$xlsx_db" "select * from coupons order by rowid" >"$WORK/xlsx.rows"
  sqlite3 "$xls_db" "select * from coupons order by rowid" >"$WORK/xls.rows"
  same "import .xlsx" "$rows rows" "ours .xls" "$(compare_files "$WORK/xlsx.rows" "$WORK/xls.rows")"
  sqlite3 "$xlsx_db" "select id, title from coupons order by id" >"$WORK/ours.rows"
  sqlite3 "$openpyxl_db" "select id, title from coupons order by id" >"$WORK/openpyxl.rows"
  same "import .xlsx" "$rows rows" openpyxl "$(compare_files "$WORK/ours.rows" "$WORK/openpyxl.rows")"
  rm -rf "$WORK"/import-* "$xls" "$xlsx"
done

# --- The platform simulator and the delaying proxy, for the paths that need them.
start_sim() {
  [[ -n "$SIM_PID" ]] && return
  mkdir -p "$WORK/sim"
  "$SIM" --dir "$WORK/sim" --http-port 18580 --https-port 18543 >/dev/null 2>&1 &
  SIM_PID=$!
  for _ in $(seq 200); do [[ -s "$WORK/sim/settings.ini" ]] && break; sleep 0.05; done
  PUBLISHER=$(sed -n 's/^publisherHost=//p' "$WORK/sim/settings.ini")
  CONTROL=$(sed -n 's/^control=//p' "$WORK/sim/settings.ini")
}
start_delay_proxy() {
  local delay=$1 out="$WORK/proxy.$#.$1.$RANDOM"
  shift
  "$PROXY" "$delay" "$@" --lifetime 3600 >"$out" 2>&1 &
  PROXY_PIDS+=($!)
  for _ in $(seq 200); do (($(grep -c '^port ' "$out") == $#)) && break; sleep 0.05; done
  mapfile -t PROXY_PORTS < <(sed -n 's/^port //p' "$out")
}
scenario() {
  curl -sf -X POST -H 'Content-Type: application/json' -d "$1" "http://$CONTROL/control/scenario" \
    >/dev/null
}
download_pair() {
  local label=$1 size=$2
  pair "$label" "$size" /dev/null \
    "ours=\"\$CLI\" download \"\$URL\" \"\$WORK/dl.ours\" --quiet \$OURS_OPTIONS" \
    "curl -o=curl -sf -o \"\$WORK/dl.curl\" \"\$URL\"" \
    "aria2c -x5=aria2c -q -x5 -s5 -k1M --allow-overwrite=true --auto-file-renaming=false -d \"\$WORK\" -o dl.aria2 \"\$URL\""
  same "$label" "$size" "curl -o" "$(compare_files "$WORK/dl.ours" "$WORK/dl.curl")"
  same "$label" "$size" "aria2c -x5" "$(compare_files "$WORK/dl.ours" "$WORK/dl.aria2")"
  rm -f "$WORK"/dl.*
}
export WORK OURS_OPTIONS=
if wanted download; then
  # --- download: one file from the platform simulator on loopback, plain and throttled.
  start_sim
  export URL="http://$PUBLISHER/coupon/qq/export.json?adzoneId=1&siteId=2"
  for size in "${BYTE_SIZES[@]}"; do
    file="$WORK/download-$size"
    head -c "$((size << 20))" /dev/urandom >"$file"
    scenario "{\"name\":\"coupon-export\",\"params\":{\"file\":\"$file\"}}"
    download_pair download "${size} MiB"
    rm -f "$file"
  done
  # Each connection limited to 8 MiB/s: where parallel connections must show. The largest size
  # only.
  size=${BYTE_SIZES[-1]}
  file="$WORK/download-$size"
  head -c "$((size << 20))" /dev/urandom >"$file"
  scenario "{\"name\":\"coupon-export\",\"params\":{\"file\":\"$file\"}}"
  scenario '{"name":"export-throttle","params":{"bytesPerSecond":8388608}}'
  RUNS=$((RUNS < 3 ? RUNS : 3)) download_pair "download 8 MiB/s" "${size} MiB"
  scenario '{"name":"export-throttle","params":{"bytesPerSecond":0}}'
  rm -f "$file"
fi

if wanted network; then
  # --- network: the largest download as a user waits for it, every request (and every flight of
  # a TLS handshake) held DELAY ms by the delaying proxy, 0 and 50 ms. Ours with its own blocks
  # of 256 KiB, and with as many blocks as connections (five, as aria2c -x5 -s5 makes).
  start_sim
  size=${BYTE_SIZES[-1]}
  file="$WORK/network-$size"
  head -c "$((size << 20))" /dev/urandom >"$file"
  scenario "{\"name\":\"coupon-export\",\"params\":{\"file\":\"$file\"}}"
  bytes=$((size << 20))
  five=$(((bytes + 4) / 5))
  rounds=$((1 + (bytes / 262144 + (bytes % 262144 != 0) + 4) / 5))
  for delay in 0 50; do
    start_delay_proxy "$delay" "$PUBLISHER"
    export URL="http://127.0.0.1:${PROXY_PORTS[0]}/coupon/qq/export.json?adzoneId=1&siteId=2"
    download_pair "download ${delay} ms a request" "${size} MiB"
    OURS_OPTIONS="--block $five" download_pair "download ${delay} ms a request, 5 blocks" \
      "${size} MiB"
  done
  note "Floor of the waiting at 50 ms a request (round trips one after another, transfer" \
    "excluded): ours with 256 KiB blocks $rounds (a HEAD, then the blocks five at a time) =" \
    "$((rounds * 50)) ms; ours with 5 blocks 2 = 100 ms; curl 1 = 50 ms; aria2c 2 = 100 ms (a" \
    "first GET, then its other connections)."
  rm -f "$file"
fi

# --- The table.
build_flags
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
"$PY" - "$RESULTS" "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(nproc)" <<'EOF'
import statistics, sys
rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
cases = {}
order = []
for path, size, side, kind, value in rows:
    key = (path, size)
    if key not in cases:
        cases[key] = {}
        order.append(key)
    entry = cases[key].setdefault(side, {"cold": None, "warm": [], "same": None})
    if kind == "same":
        entry["same"] = value
    else:
        wall, user, sys_, rss = value.split()
        m = (float(wall), float(user) + float(sys_), int(rss) / 1024)
        if kind == "cold":
            entry["cold"] = m
        else:
            entry["warm"].append(m)
print(f"{sys.argv[2]}, {sys.argv[3]} cores; warm = median of the warm runs; CPU = user + system of"
      " the warm median; peak RSS = the largest process of the side (for the import: the"
      " spreadsheet reader); ratios ours / reference")
print()
print("| Path | Input | Side | Cold s | Warm s | CPU s | Peak RSS MiB | Warm ratio | Cold ratio | CPU ratio | RSS ratio | Same output |")
print("|---|---|---|---|---|---|---|---|---|---|---|---|")
for key in order:
    sides = cases[key]
    def warm(e):
        return (statistics.median(m[0] for m in e["warm"]), statistics.median(m[1] for m in e["warm"]),
                max(m[2] for m in e["warm"] + [e["cold"]]))
    ours = sides["ours"]
    ow = warm(ours)
    for side, e in sides.items():
        w = warm(e)
        if side == "ours":
            ratio = cold = cpu = rss = same = ""
        else:
            ratio = f"{ow[0] / w[0]:.2f}"
            cold = f"{ours['cold'][0] / e['cold'][0]:.2f}"
            cpu = f"{ow[1] / w[1]:.2f}" if w[1] > 0 else "-"
            rss = f"{ow[2] / w[2]:.2f}"
            same = e["same"] or "?"
        print(f"| {key[0]} | {key[1]} | {side} | {e['cold'][0]:.3f} | {w[0]:.3f} | {w[1]:.2f} | "
              f"{w[2]:.1f} | {ratio} | {cold} | {cpu} | {rss} | {same} |")
EOF
cat "$NOTES"

# --- conversion: what users wait for over a network, against the floor of its round trips (it
# runs what BUILD_DIR has built: ravonde-cli, platform-sim, ravonde-service, delay-proxy).
if wanted conversion; then "$SOURCE/bench/conversion_rows.sh" "$BUILD"; fi
