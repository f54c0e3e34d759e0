#!/usr/bin/env python3
"""Time from the installer's start to its drawn set-up page, while start-up's
requests wait on services that accept the connection and never answer.

Each program given runs from a program folder of its own (the resource
folder beside the program, a config_def.json pointing at loopback ports)
with fresh user folders, in turns, under each of these services:

  config stalls     the download-configuration service never answers
  analytics stalls  the analytics host never answers ("start" waits)
  both refuse       nothing listens: the requests fail at once

bench_click_install --no-click (built with the project) watches $DISPLAY and
exits once the install button's blue is on screen; the time to that is the
figure. Prints one row per program and service: median, min and max over
the runs, and how many runs drew nothing within 30 s.

    first_paint.py --build BUILD [--runs N] [LABEL=PROGRAM ...]

Without programs it times BUILD/bin/TarvoSkorvelInstaller. Needs $DISPLAY
(run it under tools/xvfb.sh).
"""

import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import tempfile
import threading
import time

TITLE = "TarvoSkorvelInstaller"
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class SilentService:
    """Accepts every connection on a loopback port and never answers."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(connection)


def closed_port():
    """A loopback port that nothing listens on."""
    sock = socket.socket()
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    sock.close()
    return port


def make_program_folder(work, program, config_port, analytics_port):
    folder = os.path.join(work, "bin")
    shutil.copytree(os.path.join(os.path.dirname(program), "resource"), os.path.join(folder, "resource"))
    copy = os.path.join(folder, os.path.basename(program))
    shutil.copy2(program, copy)
    with open(os.path.join(folder, "resource", "config_def.json"), encoding="utf-8") as f:
        config = json.load(f)
    config["common"]["url"] = "http://127.0.0.1:%d/api/downloadconfig" % config_port
    config["common"]["analytics_host"] = "127.0.0.1:%d" % analytics_port
    with open(os.path.join(folder, "resource", "config_def.json"), "w", encoding="utf-8") as f:
        json.dump(config, f, ensure_ascii=False)
    return copy


def one_run(program, build, config_port, analytics_port):
    """Seconds to the drawn set-up page, or None."""
    work = tempfile.mkdtemp(prefix="tarvo-first-paint.")
    try:
        copy = make_program_folder(work, program, config_port, analytics_port)
        env = dict(os.environ)
        for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"):
            os.makedirs(os.path.join(work, name), exist_ok=True)
            env[name] = os.path.join(work, name)
        start = time.monotonic()
        installer = subprocess.Popen([copy], env=env, cwd=work, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        try:
            watcher = subprocess.run([os.path.join(build, "bin", "bench_click_install"), "--no-click", TITLE],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            elapsed = time.monotonic() - start
        finally:
            installer.kill()
            installer.wait()
        return elapsed if watcher.returncode == 0 else None
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE, "build"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("programs", nargs="*", metavar="LABEL=PROGRAM")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    programs = [p.split("=", 1) for p in args.programs] or [["build", os.path.join(build, "bin", TITLE)]]

    silent = SilentService()
    services = [("config stalls", silent.port, closed_port()),
                ("analytics stalls", closed_port(), silent.port),
                ("both refuse", closed_port(), closed_port())]
    times = {}
    # Programs and services in turns, so that the machine's load falls on all alike.
    for _ in range(args.runs):
        for label, program in programs:
            for service, config_port, analytics_port in services:
                times.setdefault((label, service), []).append(
                    one_run(os.path.abspath(program), build, config_port, analytics_port))

    print("%-12s %-17s %8s %8s %8s %6s" % ("program", "services", "median", "min", "max", "blank"))
    for (label, service), runs in times.items():
        drawn = [t for t in runs if t is not None]
        if drawn:
            print("%-12s %-17s %7.2fs %7.2fs %7.2fs %6d" % (label, service, statistics.median(drawn), min(drawn),
                                                          max(drawn), len(runs) - len(drawn)))
        else:
            print("%-12s %-17s %8s %8s %8s %6d" % (label, service, "-", "-", "-", len(runs)))


if __name__ == "__main__":
    main()
