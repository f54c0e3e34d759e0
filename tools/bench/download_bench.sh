#!/usr/bin/env bash
# Benchmark of the download manager on loopback, side by side with the
# aria2c command line (same options) and one curl connection, all against
# the local test server (tests/support/test_server.py), and of the whole
# installer (tools/bench/install_bench.py):
#   1. latency: AddDownload -> the engine's first request (server log),
#      AddDownload -> the finished record of a 1000-byte file, Stop with the
#      engine idle and during a download, the worker's CPU while idle;
#   2. silent installs (/S) of the real installer: a 24 MiB package at
#      4 connections x 3 MB/s, and the 2 KB demo package;
#   3. a large download over loopback (400 MB) and a rate-limited one;
#   4. peak RSS of the silent installs, of a window run (set-up page, a click
#      on install, to its exit) and of the bare toolkit.
# Prints a table of medians and the goals they are held against.
#
# Usage: bash tools/bench/download_bench.sh [BUILD_DIR]     (default: build)
# Environment: SIZE_MB=400 LIMITED_MB=24 RATE=3000000 (bytes/s per
# connection) CONCURRENT=4 REPEAT=5 IDLE_S=10 PROBES=10 INSTALL_MIB=24
# INSTALL=1 (0 leaves out the installer runs).
# BENCH_SMOKE=1: tiny sizes and one run of everything, to check that it runs
# and prints its table (for CI; the figures mean nothing then).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=$build/bin/download_bench
if [ "${BENCH_SMOKE:-0}" = 1 ]; then
  SIZE_MB=${SIZE_MB:-8} LIMITED_MB=${LIMITED_MB:-2} REPEAT=${REPEAT:-1} IDLE_S=${IDLE_S:-1}
  PROBES=${PROBES:-2} INSTALL_MIB=${INSTALL_MIB:-1}
fi
SIZE_MB=${SIZE_MB:-400} LIMITED_MB=${LIMITED_MB:-24} RATE=${RATE:-3000000}
CONCURRENT=${CONCURRENT:-4} REPEAT=${REPEAT:-5} IDLE_S=${IDLE_S:-10} PROBES=${PROBES:-10}
INSTALL=${INSTALL:-1} INSTALL_MIB=${INSTALL_MIB:-24}
[ -x "$bench" ] || { echo "build $bench first: bash tools/build.sh" >&2; exit 1; }
command -v aria2c > /dev/null && command -v curl > /dev/null || { echo "needs aria2c and curl" >&2; exit 1; }

work=$(mktemp -d /tmp/tarvo-bench.XXXXXX)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2> /dev/null || true; wait "$server_pid" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/www" "$work/engine" "$work/aria2c" "$work/curl"
head -c $((SIZE_MB << 20)) /dev/urandom > "$work/www/big.bin"
head -c $((LIMITED_MB << 20)) /dev/urandom > "$work/www/limited.bin"
cat > "$work/routes.json" << ROUTES
[{"path": "/limited.bin", "file": "limited.bin", "rate": $RATE},
 {"path": "/busy.bin", "generate": 1000000000, "rate": 1000000},
 {"path": "/probe/", "prefix": true, "generate": 1000}]
ROUTES

python3 "$root/tests/support/test_server.py" --root "$work/www" --routes "$work/routes.json" \
  --port-file "$work/port" --log-file "$work/requests.log" > /dev/null 2> "$work/server.err" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
base=http://127.0.0.1:$(cat "$work/port")

# Latency: a process each, as Stop ends the engine for good.
for run in $(seq "$REPEAT"); do
  "$bench" --dir "$work/engine" --concurrent "$CONCURRENT" --idle "$IDLE_S" \
    --probe-url "$base/probe/$run-" --probes "$PROBES" | sed "s/^/$run /" >> "$work/latency.txt"
  "$bench" --dir "$work/engine" --concurrent "$CONCURRENT" --busy-url "$base/busy.bin" | sed "s/^/$run /" \
    >> "$work/busy.txt"
  rm -f "$work/engine/busy.bin"
done

urls=()
for _ in $(seq "$REPEAT"); do urls+=(--url "$base/big.bin"); done
for _ in $(seq "$REPEAT"); do urls+=(--url "$base/limited.bin"); done
"$bench" --dir "$work/engine" --concurrent "$CONCURRENT" "${urls[@]}" > "$work/engine.txt"

# One line per run: tool file seconds ok
timed() {
  local tool=$1 name=$2
  shift 2
  local start=$EPOCHREALTIME ok=1
  "$@" || ok=0
  local end=$EPOCHREALTIME
  local out=$work/$tool/$name.bin
  cmp -s "$out" "$work/www/$name.bin" || ok=0
  rm -f "$out"
  awk -v t="$tool" -v n="$name" -v s="$start" -v e="$end" -v ok="$ok" 'BEGIN { printf "%s %s %.6f %d %.6f\n", t, n, e - s, ok, s }' >> "$work/runs.txt"
}
for name in big limited; do
  for _ in $(seq "$REPEAT"); do
    # The manager's engine options (download_manager.cc), on the command line.
    timed aria2c "$name" aria2c -q --split="$CONCURRENT" --max-connection-per-server="$CONCURRENT" \
      --min-split-size=1M --file-allocation=none --disk-cache=0 --log-level=warn --log="$work/aria2c.log" \
      --dir="$work/aria2c" --allow-overwrite=true "$base/$name.bin"
    timed curl "$name" curl -sS --fail -o "$work/curl/$name.bin" "$base/$name.bin"
  done
done

: > "$work/install.jsonl"
if [ "$INSTALL" = 1 ]; then
  for tool in TarvoSkorvelInstaller tarvo-registry bench_toolkit_floor bench_click_install; do
    [ -x "$build/bin/$tool" ] || { echo "build $build/bin/$tool first: bash tools/build.sh" >&2; exit 1; }
  done
  install_bench=(python3 "$root/tools/bench/install_bench.py" --build "$build" --work "$work/install"
    --runs "$REPEAT" --rate "$RATE" --big-mib "$INSTALL_MIB" --concurrent "$CONCURRENT")
  if [ -n "${DISPLAY:-}" ]; then
    "${install_bench[@]}" > "$work/install.jsonl"
  else
    bash "$root/tools/xvfb.sh" "${install_bench[@]}" > "$work/install.jsonl"
  fi
fi

python3 "$root/tools/bench/report.py" "$work" "$SIZE_MB" "$LIMITED_MB" "$RATE" "$CONCURRENT" "$REPEAT" "$IDLE_S"
