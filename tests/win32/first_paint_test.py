#!/usr/bin/env python3
"""The Windows installer's window under Wine while start-up waits on the
download-configuration service: a service that accepts the request and
never answers must not leave the window off screen or one flat colour.

The installer runs from a copy of bin/ whose configuration points at the
project's test server, which takes the "start" event and stalls the
configuration request. Passes when, while that request is still open, the
X server shows the window with its set-up page drawn (the install button's
blue). Prints "N passed, N failed" last.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from wine_install import Checks, Wine, add_install_arguments, control, copy_program, point_at_server, poll, stop
from x_screen import XScreen, install_button_shown

TITLE = "TarvoSkorvelInstaller"
CONFIG_PATH = "/api/downloadconfig"


def main():
    parser = argparse.ArgumentParser()
    add_install_arguments(parser)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tarvo-wine-first-paint-")
    server = installer = None
    checks = Checks()
    check = checks.check
    screen = XScreen()
    try:
        bin_copy = copy_program(args.bin, work, [])
        server = subprocess.Popen([sys.executable, os.path.join(args.source, "tests/support/test_server.py"),
                                   "--control-stdin"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline())
        control(server, "add_routes", routes=[{"path": "/api/analytics", "body": "ok"},
                                              {"path": CONFIG_PATH, "stall_ms": 600000}])
        point_at_server(bin_copy, port)

        wine = Wine(args.wine_run, args.prefix, work)
        installer = wine.start(os.path.join(bin_copy, "TarvoSkorvelInstaller.exe"),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def config_request():
            found = [r for r in control(server, "requests")["requests"] if r.get("path") == CONFIG_PATH]
            return found[0] if found else None

        request = poll(config_request, 120)
        check("the configuration request arrives", request is not None)
        if request is None:
            return checks.summary()

        seen = {}

        def drawn():
            seen["window"] = screen.find_window(TITLE)
            return seen["window"] is not None and install_button_shown(screen.capture(*seen["window"]))

        painted = poll(drawn, 20)
        spans = control(server, "connections")["connections"]
        pending = any(span["connection"] == request["connection"] and span["closed"] == 0 for span in spans)
        check("the window is on screen", seen.get("window") is not None)
        check("the set-up page is drawn", painted, "window at %r" % (seen.get("window"),))
        check("while the request waits", pending, repr(spans))
    finally:
        if installer is not None:
            installer.kill()
            installer.wait()
        screen.close()
        stop(server)
        shutil.rmtree(work, ignore_errors=True)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
