#!/usr/bin/env python3
"""Counts the silent runs that leave package files in their run folder when
the download configuration gives a size one byte more than the package.

The real program, silent (/S), on a fast loopback link against
tests/support/test_server.py: the progress page sees the engine's total
length differ from the configured size and stops the download, while the
engine may finish it in the same moment. Each run has fresh user folders;
after its exit the script looks at what is left below its
cache folder's tarvo/downloads. Builds take turns run by run, so the
machine's load weighs on each alike. With --stress, stress-ng keeps every
processor busy for the whole measurement. Needs $DISPLAY (tools/xvfb.sh).

    race_leftovers.py --work DIR [--runs 20] [--mib 60] [--concurrent 4] [--stress [--stress-workers N]]
                      LABEL=BUILD_DIR [LABEL=BUILD_DIR ...]

Prints one JSON line per run, then a Markdown table per build: runs, runs
whose log shows the engine's end after the stop ("raced"), runs that left
package files, runs that left a run folder, the exit codes.
"""

import argparse
import collections
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
sys.path.insert(0, HERE)
import demo_services  # noqa: E402  (make_demo_ca, download_answer)
from install_bench import make_program_folder, program_log  # noqa: E402

PACKAGE = "TarvoSkorvelSetup.bin"
VERSION = "7.60.0"


def start_server(work, size):
    www = os.path.join(work, "www")
    os.makedirs(www)
    with open(os.path.join(www, PACKAGE), "wb") as f:
        for _ in range(size >> 20):
            f.write(b"#" * (1 << 20))
    port_file = os.path.join(work, "port")
    server = subprocess.Popen(
        [sys.executable, os.path.join(SOURCE, "tests", "support", "test_server.py"), "--root", www,
         "--port-file", port_file], stdout=subprocess.DEVNULL)
    for _ in range(400):
        if os.path.exists(port_file) and os.path.getsize(port_file) > 0:
            break
        time.sleep(0.05)
    with open(port_file, encoding="utf-8") as f:
        port = int(f.read())
    base = "http://127.0.0.1:%d" % port
    routes = [{"path": "/api/analytics", "content_type": "text/plain", "body": "ok"},
              {"path": "/" + PACKAGE, "file": PACKAGE, "content_type": "application/octet-stream"},
              # One byte more than the package: the size check must fail.
              {"path": "/api/downloadconfig", "content_type": "application/json",
               "body": demo_services.download_answer(base + "/" + PACKAGE, VERSION, size + 1, 100 << 20)}]
    request = urllib.request.Request(base + "/__control/routes", data=json.dumps(routes).encode(), method="POST")
    urllib.request.urlopen(request, timeout=10).read()
    return server, base, port


def left_in(downloads):
    """(files, folders) left below the run folders' parent."""
    files, folders = [], []
    if os.path.isdir(downloads):
        for name in sorted(os.listdir(downloads)):
            folder = os.path.join(downloads, name)
            folders.append(name)
            for entry in sorted(os.listdir(folder)):
                files.append("%s/%s (%d bytes)" % (name, entry, os.path.getsize(os.path.join(folder, entry))))
    return files, folders


def raced(log):
    """The engine's end was read after the page asked to stop."""
    stop = log.find("stop download")
    if stop < 0:
        return False
    after = log[stop:]
    return bool(re.search(r"Download GID -?\d+ (completed successfully|ended before its stop)", after))


def one_run(label, folder, work):
    for old in os.listdir(folder):
        if old.endswith(".log"):
            os.remove(os.path.join(folder, old))
    home = tempfile.mkdtemp(dir=work, prefix="home-")
    for sub in ("config", "data", "cache", "cwd"):
        os.makedirs(os.path.join(home, sub))
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"))
    start = time.time()
    try:
        code = subprocess.run([os.path.join(folder, "TarvoSkorvelInstaller"), "/S"], cwd=os.path.join(home, "cwd"),
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180).returncode
    except subprocess.TimeoutExpired:
        code = "timeout"
    seconds = time.time() - start
    files, folders = left_in(os.path.join(home, "cache", "tarvo", "downloads"))
    log = program_log(folder)
    shutil.rmtree(home, ignore_errors=True)
    run = {"build": label, "exit_code": code, "seconds": round(seconds, 2), "raced": raced(log),
           "size_mismatch": "total size not match" in log, "files_left": files, "folders_left": folders}
    if run["raced"] or files:
        run["log"] = [line for line in log.splitlines() if re.search(r"stop download|total size|Download GID|OnExit", line)]
    return run


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--mib", type=int, default=60)
    parser.add_argument("--concurrent", type=int, default=4)
    parser.add_argument("--stress", action="store_true", help="stress-ng on every processor meanwhile")
    parser.add_argument("--stress-workers", type=int, default=os.cpu_count(),
                        help="stress-ng CPU workers with --stress (default: one a processor)")
    parser.add_argument("builds", nargs="+", metavar="LABEL=BUILD_DIR")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        raise SystemExit("race_leftovers.py needs an X display (run it under tools/xvfb.sh)")
    builds = [entry.split("=", 1) for entry in args.builds]
    os.makedirs(args.work, exist_ok=True)
    work = tempfile.mkdtemp(dir=os.path.abspath(args.work), prefix="race-")
    ca = os.path.join(work, "ca")
    demo_services.make_demo_ca(ca)
    server, base, port = start_server(work, args.mib << 20)
    stress = None
    try:
        folders = {}
        for label, build in builds:
            folders[label] = os.path.join(work, "program-" + label)
            make_program_folder(folders[label], os.path.abspath(build), base + "/api/downloadconfig",
                                "127.0.0.1:%d" % port, args.concurrent, os.path.join(ca, "demo-ca.pem"))
        if args.stress:
            stress = subprocess.Popen(["stress-ng", "--cpu", str(args.stress_workers), "--quiet"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(2)
        results = collections.defaultdict(list)
        for i in range(args.runs):
            for label, _ in builds:
                run = dict(one_run(label, folders[label], work), index=i)
                print(json.dumps(run), flush=True)
                results[label].append(run)
    finally:
        if stress is not None:
            stress.terminate()
            stress.wait()
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)

    print("\n| build | runs | raced | left package files | left a run folder | exit codes |")
    print("|---|---|---|---|---|---|")
    for label, _ in builds:
        runs = results[label]
        codes = collections.Counter(str(r["exit_code"]) for r in runs)
        print("| %s | %d | %d | %d | %d | %s |" % (
            label, len(runs), sum(r["raced"] for r in runs), sum(bool(r["files_left"]) for r in runs),
            sum(bool(r["folders_left"]) for r in runs), ", ".join("%s: %d" % kv for kv in sorted(codes.items()))))


if __name__ == "__main__":
    main()
