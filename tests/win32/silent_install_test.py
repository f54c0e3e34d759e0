#!/usr/bin/env python3
"""One whole silent install (/S) of the Windows installer under Wine.

The installer runs from a copy of bin/ whose configuration points at the
project's test server on 127.0.0.1 and whose cacert.pem also holds the test
CA; the server answers the download-configuration request, serves the test
package (signed with osslsigncode by the test CA's code-signing
certificate) and logs the analytics events. Passes when the installer
exits 4 (installed), the package wrote its registry values and the events
are the installed run's. Before it, a run with its window must show its
corner buttons and, given the system's close command (Alt+F4, the
taskbar's), stay open and send no event. Prints "N passed, N failed" last.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

from wine_install import (PACKAGE_PATH, PACKAGE_VERSION, Checks, Wine, add_install_arguments, add_routes,
                          analytics_events, copy_program, download_answer, point_at_server, poll,
                          requested_paths, sign_package, stop)

EXPECTED_EVENTS = ["start", "installing", "install_finish=0", "installok"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--close-probe", required=True, help="win32_system_close_probe.exe")
    add_install_arguments(parser)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tarvo-wine-install-")
    server = None
    checks = Checks()
    check = checks.check
    try:
        www = os.path.join(work, "www")
        size = sign_package(args.package, args.certs, www)
        bin_copy = copy_program(args.bin, work, [os.path.join(args.certs, "ca.pem")])

        port_file = os.path.join(work, "port")
        log_file = os.path.join(work, "requests.log")
        routes_file = os.path.join(work, "routes.json")
        # The routes need the port, which the server picks: start it with
        # the package only, then add the answer over its control channel.
        with open(routes_file, "w") as f:
            json.dump([{"path": PACKAGE_PATH, "file": PACKAGE_PATH.lstrip("/")},
                       {"path": "/api/analytics", "body": "ok"}], f)
        server = subprocess.Popen([sys.executable, os.path.join(args.source, "tests/support/test_server.py"),
                                   "--root", www, "--routes", routes_file, "--port-file", port_file,
                                   "--log-file", log_file, "--control-stdin"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline())
        add_routes(server, [{"path": "/api/downloadconfig", "content_type": "application/json",
                             "body": download_answer("http://127.0.0.1:%d%s" % (port, PACKAGE_PATH), size)}])
        point_at_server(bin_copy, port)

        wine = Wine(args.wine_run, args.prefix, work)
        wine.forget_install()
        installer = os.path.join(bin_copy, "TarvoSkorvelInstaller.exe")

        windowed = wine.start(installer, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The window is drawn before start-up's requests: the probe goes
            # to work once "start" and the configuration request are through.
            poll(lambda: "/api/downloadconfig" in requested_paths(log_file), 120)
            probe = wine.run(args.close_probe, "TarvoSkorvelInstaller", timeout=150, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
            windowed.wait(timeout=60)
        except subprocess.TimeoutExpired:
            windowed.kill()
            raise
        check("corner buttons drawn over the page", "buttons: drawn" in probe.stdout, probe.stdout)
        check("system close command leaves the window open", "close: still open" in probe.stdout, probe.stdout)
        windowed_events = analytics_events(log_file)
        check("no event for the system close command", windowed_events == ["start"], repr(windowed_events))

        code, report = wine.silent_install(bin_copy)
        check("exit code 4 (installed)", code == 4, "exit code %d\n%s" % (code, report))
        values = wine.installed_values()
        check("registry Version", values.get("Version") == PACKAGE_VERSION, repr(values))
        install_dir = values.get("installDir", "")
        check("registry installDir", install_dir.endswith("\\TarvoSkorvel"), repr(values))

        events = analytics_events(log_file)[len(windowed_events):]
        check("analytics events", events == EXPECTED_EVENTS, repr(events))
    finally:
        stop(server)
        shutil.rmtree(work, ignore_errors=True)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
