#!/usr/bin/env python3
"""The table of tools/bench/download_bench.sh: joins what the bench driver,
the command-line runs and the installer runs printed with the test server's
request log, and holds the medians against the goals.

    report.py WORK SIZE_MB LIMITED_MB RATE CONCURRENT REPEAT IDLE_S
"""

import json
import math
import os
import statistics
import sys

work = sys.argv[1]
size_mb, limited_mb, rate, concurrent, repeat = map(int, sys.argv[2:7])
idle_s = float(sys.argv[7])


def lines(name):
    path = os.path.join(work, name)
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [line.split() for line in f if line.strip()]


def median(values):
    values = [v for v in values if v is not None and not math.isnan(v)]
    return statistics.median(values) if values else float("nan")


log = []
with open(os.path.join(work, "requests.log"), encoding="utf-8") as f:
    log = [json.loads(line) for line in f]


def first_request(path, after):
    times = [r["time"] for r in log if r["path"] == path and r["time"] >= after]
    return min(times) if times else None


def connections(path, after, before):
    return len({r["connection"] for r in log if r["path"] == path and after <= r["time"] <= before})


rows = []  # (goal, what, value text, target text, verdict)


def row(goal, what, value, target=None, met=None):
    verdict = "" if met is None else ("met" if met else "NOT MET")
    rows.append((goal, what, value, target or "", verdict))


# 1. Latency and idle cost.
latency = lines("latency.txt")
adds, dones, stops, idle_cpu, idle_worker, idle_wall = {}, {}, [], [], [], []
for fields in latency:
    run, key, values = fields[0], fields[1], fields[2:]
    if key == "probe_add":
        adds[(run, values[0])] = float(values[1])
    elif key == "probe_done":
        dones[(run, values[0])] = (float(values[1]), values[2] == "1")
    elif key == "stop_s":
        stops.append(float(values[0]))
    elif key == "idle_cpu_s":
        idle_cpu.append(float(values[0]))
    elif key == "idle_worker_cpu_s":
        idle_worker.append(float(values[0]))
    elif key == "idle_wall_s":
        idle_wall.append(float(values[0]))
first = []
for (run, i), added in adds.items():
    seen = first_request("/probe/%s-%s" % (run, i), added)
    first.append((seen - added) * 1000 if seen else float("nan"))
record = [(dones[k][0] - adds[k]) * 1000 for k in adds if k in dones and dones[k][1]]
failed_probes = sum(1 for k in adds if k not in dones or not dones[k][1])
busy_stops = [float(f[2]) for f in lines("busy.txt") if f[1] == "stop_s"]
busy_ok = all(f[2] == "1" for f in lines("busy.txt") if f[1] == "busy")

m = median(first)
row("1", "AddDownload -> first request (%d adds)" % len(first),
    "%.1f ms (max %.1f)" % (m, max(first) if first else float("nan")), "< 20 ms", m < 20)
m = median(record)
row("1", "AddDownload -> finished record, 1000-byte file" + (" (%d FAILED)" % failed_probes if failed_probes else ""),
    "%.1f ms (max %.1f)" % (m, max(record) if record else float("nan")), "< 50 ms", m < 50 and not failed_probes)
m = median(stops)
row("1", "Stop, engine idle (%d runs)" % len(stops), "%.1f ms" % (m * 1000), "< 20 ms", m * 1000 < 20)
share = [100 * c / w for c, w in zip(idle_worker, idle_wall)]
m = median(share)
row("1", "worker CPU while idle, over %g s (%d runs)" % (idle_s, len(share)),
    "%.4f %% of a core (%.2f ms)" % (m, median(idle_worker) * 1000), "< 0.1 %", m < 0.1)
process_share = median([100 * c / w for c, w in zip(idle_cpu, idle_wall)])
row("1", "  whole bench process while idle", "%.4f %% of a core" % process_share)
row("1", "  Stop during a download (%d runs)" % len(busy_stops) + ("" if busy_ok else ", download never ran"),
    "%.1f ms" % (median(busy_stops) * 1000))

# 3. Large downloads: the manager, the aria2c command line, curl.
engine = lines("engine.txt")
runs = {}
large_adds = {f[1]: float(f[2]) for f in engine if f[0] == "large_add"}
for f in engine:
    if f[0] != "large_done":
        continue
    index = int(f[1])
    name = "big" if index < repeat else "limited"
    added, done = large_adds[f[1]], float(f[2])
    seen = first_request("/%s.bin" % name, added)
    runs.setdefault(("engine", name), []).append(
        {"s": done - added, "ok": f[3] == "1", "first": seen - added if seen else float("nan"),
         "connections": connections("/%s.bin" % name, added, done)})
for f in lines("runs.txt"):
    tool, name, seconds, ok, start = f[0], f[1], float(f[2]), f[3] == "1", float(f[4])
    seen = first_request("/%s.bin" % name, start)
    runs.setdefault((tool, name), []).append(
        {"s": seconds, "ok": ok, "first": seen - start if seen else float("nan"),
         "connections": connections("/%s.bin" % name, start, start + seconds)})


def tool_median(tool, name, key="s"):
    return median([r[key] for r in runs.get((tool, name), [])])


def all_ok(tool, name):
    return all(r["ok"] for r in runs.get((tool, name), []))


details = []
for name, label in (("big", "%d MB over loopback" % size_mb),
                    ("limited", "%d MB at %g MB/s per connection" % (limited_mb, rate / 1e6))):
    details.append("  " + label)
    for tool, tool_label in (("engine", "download manager"), ("aria2c", "aria2c command line"), ("curl", "curl, 1 connection")):
        r = runs.get((tool, name), [])
        if not r:
            continue
        s = tool_median(tool, name)
        details.append("    %-20s median %6.2f s %8.1f MB/s  first request after %5.0f ms  %s connections  %s  runs: %s"
                       % (tool_label, s, (size_mb if name == "big" else limited_mb) / s,
                          tool_median(tool, name, "first") * 1000, median([x["connections"] for x in r]),
                          "ok" if all_ok(tool, name) else "FAILED", " ".join("%.2f" % x["s"] for x in r)))
manager, cli, curl = tool_median("engine", "big"), tool_median("aria2c", "big"), tool_median("curl", "big")
row("3", "%d MB over loopback, %d connections: manager / aria2c command line" % (size_mb, concurrent),
    "%.2f s / %.2f s = x%.2f" % (manager, cli, manager / cli), "<= x1.10",
    manager / cli <= 1.10 and all_ok("engine", "big") and all_ok("aria2c", "big"))
row("3", "  curl, one connection", "%.2f s" % curl)
floor_limited = (limited_mb << 20) / (concurrent * rate)
s = tool_median("engine", "limited")
row("3", "  %d MB at %d x %g MB/s: manager, AddDownload -> record (floor %.2f s)" % (limited_mb, concurrent, rate / 1e6,
                                                                                   floor_limited),
    "%.2f s (aria2c %.2f s)" % (s, tool_median("aria2c", "limited")))

# 2. and 4. The installer.
installs = [json.loads(line) for line in open(os.path.join(work, "install.jsonl"), encoding="utf-8") if line.strip()]
package_runs = [x["seconds"] for x in installs if x["kind"] == "package_run"]
package_run = median(package_runs)


def of(package, kind="install"):
    return [x for x in installs if x["kind"] == kind and x.get("package") == package]


def last_event(x):
    return max(t for t, _ in x["events"]) if x["events"] else float("nan")


def spread(x):
    p = x["package_requests"]
    return p[-1] - p[0] if p else float("nan")


breakdown = []
if installs:
    big, small = of("big"), of("small")
    big_bytes = big[0]["bytes"] if big else 0
    floor = big_bytes / (concurrent * rate)
    target = 1.1 * floor + 0.3
    ok_big = all(x["exit_code"] == 4 and x["installed"] for x in big)
    ok_small = all(x["exit_code"] == 4 and x["installed"] for x in small)
    m = median([last_event(x) - x["config_request"] for x in big if x["config_request"]])
    row("2", "silent install, %.1f MiB package at %d x %g MB/s: configuration request -> last event"
        % (big_bytes / 2**20, concurrent, rate / 1e6) + ("" if ok_big else " (FAILED runs)"),
        "%.2f s (floor %.2f s)" % (m, floor), "<= %.2f s" % target, m <= target and ok_big)
    m = median([x["wall_s"] for x in big])
    row("2", "  the same, process start -> exit", "%.2f s" % m, "<= %.2f s" % target, m <= target and ok_big)
    m = median([x["wall_s"] for x in small])
    row("2", "silent install, %d-byte package: process start -> exit, less the package's run (%.0f ms)"
        % (small[0]["bytes"] if small else 0, package_run * 1000) + ("" if ok_small else " (FAILED runs)"),
        "%.2f s" % (m - package_run), "<= 0.30 s", m - package_run <= 0.3 and ok_small)
    for label, group in (("%.1f MiB" % (big_bytes / 2**20), big), ("small", small)):
        if not group:
            continue
        breakdown.append("  %s package, medians of %d runs:" % (label, len(group)))
        parts = [
            ("process start -> configuration request", [x["config_request"] - x["start"] for x in group]),
            ("configuration request -> first package request",
             [x["package_requests"][0] - x["config_request"] for x in group if x["package_requests"]]),
            ("first -> last package connection", [spread(x) for x in group]),
            ("AddDownload -> record taken by the progress page (its 300 ms poll)",
             [x["download_total_ms"] / 1000 for x in group if x["download_total_ms"] is not None]),
            ("first package request -> last event",
             [last_event(x) - x["package_requests"][0] for x in group if x["package_requests"]]),
            ("last event -> exit", [x["end"] - last_event(x) for x in group]),
            ("process start -> exit", [x["wall_s"] for x in group]),
        ]
        for what, values in parts:
            breakdown.append("    %-70s %7.3f s" % (what, median(values)))
    breakdown.append("  the package alone (%d runs): %.3f s" % (len(package_runs), package_run))

    window = of("big", "window")
    floors = [x for x in installs if x["kind"] == "floor"]
    for what, group in (("silent install, big package", big), ("silent install, small package", small),
                        ("window run (set-up page, click, big package, exit)", window),
                        ("bare toolkit: a wxWidgets frame shown for 1 s", floors)):
        if group:
            value = "%.1f MiB" % (median([x["max_rss_kib"] for x in group]) / 1024)
            if group is window and not all(x.get("clicked") and x["exit_code"] == 4 for x in group):
                value += " (the click or the install FAILED)"
            row("4", "peak RSS, " + what, value)
    if floors:
        row("4", "  bare toolkit: start -> exit less its 1 s", "%.2f s" % (median([x["wall_s"] for x in floors]) - 1))

    # Pairs of silent small installs: GTK's OpenGL probe (GDK_GL set empty)
    # against the program's own GDK_GL=disable, as ratios off / probed.
    pairs = {}
    for x in installs:
        if x["kind"] == "gl":
            pairs.setdefault(x["index"], {})[x["gl"]] = x
    pairs = [p for p in pairs.values() if len(p) == 2]
    if pairs:
        ok_gl = all(p[g]["exit_code"] == 4 for p in pairs for g in p)
        for what, value in (("peak RSS", lambda x: x["max_rss_kib"] / 1024),
                            ("process start -> configuration request",
                             lambda x: x["config_request"] - x["start"] if x["config_request"] else float("nan"))):
            probed = median([value(p["probed"]) for p in pairs])
            off = median([value(p["off"]) for p in pairs])
            ratio = median([value(p["off"]) / value(p["probed"]) for p in pairs])
            unit = "MiB" if what == "peak RSS" else "s"
            row("4", "%s, small silent install, GL probed -> off (%d pairs)%s"
                % (what, len(pairs), "" if ok_gl else " (FAILED runs)"),
                "%.2f %s -> %.2f %s, x%.2f" % (probed, unit, off, unit, ratio))

print("download bench: medians of %d runs (concurrent %d, %g MB/s per connection where limited)" % (repeat, concurrent,
                                                                                                 rate / 1e6))
print()
width = max(len(r[1]) for r in rows)
print("%-4s %-*s  %-30s %-12s %s" % ("goal", width, "measure", "median", "target", ""))
for goal, what, value, target, verdict in rows:
    print("%-4s %-*s  %-30s %-12s %s" % (goal, width, what, value, target, verdict))
print()
print("large downloads:")
print("\n".join(details))
if breakdown:
    print()
    print("silent installs, where the time goes:")
    print("\n".join(breakdown))
