#!/usr/bin/env bash
# Benchmark of the download manager on loopback, side by side with the
# aria2c command line (same options) and one curl connection, all against
# the local test server (tests/support/test_server.py):
#   - idle CPU of the process while the engine's worker waits,
#   - delay from AddDownload to the engine's first request (server log),
#   - wall time of a large download, unlimited and with the server's
#     per-connection rate limit,
#   - how long Stop takes.
# Usage: tools/bench/download_bench.sh [BUILD_DIR]     (default: build)
# Environment: SIZE_MB=400 LIMITED_MB=24 RATE=4000000 (bytes/s per
# connection) CONCURRENT=4 REPEAT=3 IDLE_S=10 PROBES=10
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=$build/bin/download_bench
SIZE_MB=${SIZE_MB:-400} LIMITED_MB=${LIMITED_MB:-24} RATE=${RATE:-4000000}
CONCURRENT=${CONCURRENT:-4} REPEAT=${REPEAT:-3} IDLE_S=${IDLE_S:-10} PROBES=${PROBES:-10}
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
 {"path": "/probe/", "prefix": true, "generate": 1000}]
ROUTES

python3 "$root/tests/support/test_server.py" --root "$work/www" --routes "$work/routes.json" \
  --port-file "$work/port" --log-file "$work/requests.log" > /dev/null 2> "$work/server.err" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
base=http://127.0.0.1:$(cat "$work/port")

urls=()
for _ in $(seq "$REPEAT"); do urls+=(--url "$base/big.bin"); done
for _ in $(seq "$REPEAT"); do urls+=(--url "$base/limited.bin"); done
"$bench" --dir "$work/engine" --concurrent "$CONCURRENT" --idle "$IDLE_S" \
  --probe-url "$base/probe/" --probes "$PROBES" "${urls[@]}" > "$work/engine.txt"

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
  awk -v t="$tool" -v n="$name" -v s="$start" -v e="$end" -v ok="$ok" 'BEGIN { print t, n, e - s, ok }' >> "$work/runs.txt"
}
for name in big limited; do
  for _ in $(seq "$REPEAT"); do
    timed aria2c "$name" aria2c -q --split="$CONCURRENT" --max-connection-per-server="$CONCURRENT" \
      --min-split-size=5M --file-allocation=none --log-level=warn --log="$work/aria2c.log" \
      --dir="$work/aria2c" --allow-overwrite=true "$base/$name.bin"
    timed curl "$name" curl -sS --fail -o "$work/curl/$name.bin" "$base/$name.bin"
  done
done

python3 - "$work" "$SIZE_MB" "$LIMITED_MB" "$RATE" "$CONCURRENT" "$REPEAT" << 'REPORT'
import json, statistics, sys
work, size_mb, limited_mb, rate, concurrent, repeat = sys.argv[1], *map(int, sys.argv[2:])
engine = [line.split() for line in open(f"{work}/engine.txt")]
log = [json.loads(line) for line in open(f"{work}/requests.log")]

def first_request(path, after):
    times = [r["time"] for r in log if r["path"] == path and r["time"] >= after]
    return min(times) if times else None

def connections(path, after, before):
    return len({r["connection"] for r in log if r["path"] == path and after <= r["time"] <= before})

values = {row[0]: row[1:] for row in engine if row[0] in ("idle_wall_s", "idle_cpu_s", "stop_s")}
idle_wall, idle_cpu = float(values["idle_wall_s"][0]), float(values["idle_cpu_s"][0])
print(f"idle: {idle_cpu * 1000:.1f} ms CPU in {idle_wall:.1f} s = {100 * idle_cpu / idle_wall:.3f} % of one core")

adds = {row[1]: float(row[2]) for row in engine if row[0] == "probe_add"}
dones = {row[1]: (float(row[2]), row[3]) for row in engine if row[0] == "probe_done"}
delays = []
for i, added in sorted(adds.items(), key=lambda kv: int(kv[0])):
    first = first_request(f"/probe/{i}", added)
    delays.append((first - added) * 1000 if first else float("nan"))
print("AddDownload -> first request (ms): " + " ".join(f"{d:.0f}" for d in delays)
      + f"  min {min(delays):.0f} median {statistics.median(delays):.0f} max {max(delays):.0f}")
record = [(dones[i][0] - adds[i]) * 1000 for i in adds]
print(f"AddDownload -> finished record, 1000-byte file (ms): median {statistics.median(record):.0f} max {max(record):.0f}")
print(f"Stop: {float(values['stop_s'][0]) * 1000:.0f} ms")

runs = {}
large_adds = {row[1]: float(row[2]) for row in engine if row[0] == "large_add"}
for row in engine:
    if row[0] != "large_done":
        continue
    index = int(row[1])
    name = "big" if index < repeat else "limited"
    added, done = large_adds[row[1]], float(row[2])
    first = first_request(f"/{name}.bin", added)
    runs.setdefault(("engine", name), []).append((done - added, row[3] == "1", first - added if first else 0,
                                                 connections(f"/{name}.bin", added, done)))
for line in open(f"{work}/runs.txt"):
    tool, name, seconds, ok = line.split()
    runs.setdefault((tool, name), []).append((float(seconds), ok == "1", None, None))

sizes = {"big": size_mb, "limited": limited_mb}
print()
print(f"large downloads, concurrent={concurrent}, min-split-size=5M, file-allocation=none, {repeat} runs each")
for name, label in (("big", f"{size_mb} MB, no limit"), ("limited", f"{limited_mb} MB, {rate / 1e6:g} MB/s per connection")):
    print(f"  {label}")
    base = None
    for tool in ("engine", "aria2c", "curl"):
        r = runs.get((tool, name), [])
        if not r:
            continue
        median = statistics.median(x[0] for x in r)
        base = base or median
        extra = ""
        if tool == "engine":
            extra = (f"  (first request after {statistics.median(x[2] for x in r) * 1000:.0f} ms;"
                     f" first request -> record {statistics.median(x[0] - x[2] for x in r):.2f} s;"
                     f" {statistics.median(x[3] for x in r)} connections)")
        ok = "ok" if all(x[1] for x in r) else "FAILED"
        label_tool = {"engine": "download manager", "aria2c": "aria2c CLI", "curl": "curl, 1 connection"}[tool]
        print(f"    {label_tool:20s} median {median:7.2f} s  {sizes[name] / median:8.1f} MB/s  "
              f"x{median / base:5.2f}  {ok}  runs: " + " ".join(f"{x[0]:.2f}" for x in r) + extra)
REPORT
