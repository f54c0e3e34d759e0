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
import time
import urllib.parse

OFFERED_VERSION = "7.61.0"
PACKAGE_PATH = "/packages/TarvoSkorvelSetup.exe"
EXPECTED_EVENTS = ["start", "installing", "install_finish=0", "installok"]


def analytics_events(log_file):
    """The events of the server's request log, each "type" or "type=value"."""
    events = []
    if os.path.exists(log_file):
        with open(log_file) as f:
            for line in f:
                request = json.loads(line)
                if urllib.parse.urlsplit(request.get("path", "")).path != "/api/analytics":
                    continue
                query_text = request.get("query") or urllib.parse.urlsplit(request.get("path", "")).query
                fields = dict(urllib.parse.parse_qsl(query_text))
                event = fields.get("type", "")
                if fields.get("value"):
                    event += "=" + fields["value"]
                events.append(event)
    return events


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the Windows build's bin/ folder")
    parser.add_argument("--package", required=True, help="win32_test_package.exe")
    parser.add_argument("--close-probe", required=True, help="win32_system_close_probe.exe")
    parser.add_argument("--certs", required=True, help="make_signing_certs.sh's folder")
    parser.add_argument("--wine-run", required=True, help="tools/wine-run.sh")
    parser.add_argument("--prefix", required=True, help="the Wine prefix")
    parser.add_argument("--source", required=True, help="the source folder")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tarvo-wine-install-")
    server = None
    failures = []
    checks = []
    try:
        www = os.path.join(work, "www")
        os.makedirs(os.path.join(www, "packages"))
        package = os.path.join(www, PACKAGE_PATH.lstrip("/"))
        subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(args.certs, "signer.pem"),
                        "-key", os.path.join(args.certs, "signer.key"), "-h", "sha256", "-n", "TarvoSkorvel",
                        "-in", args.package, "-out", package], check=True, stdout=subprocess.DEVNULL)
        size = os.path.getsize(package)

        bin_copy = os.path.join(work, "bin")
        os.makedirs(bin_copy)
        shutil.copy(os.path.join(args.bin, "TarvoSkorvelInstaller.exe"), bin_copy)
        shutil.copytree(os.path.join(args.bin, "resource"), os.path.join(bin_copy, "resource"))
        with open(os.path.join(bin_copy, "resource", "cacert.pem"), "a") as bundle, \
                open(os.path.join(args.certs, "ca.pem")) as ca:
            bundle.write(ca.read())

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
        base = "http://127.0.0.1:%d" % port
        info = {"windows": {"official": {"href": base + PACKAGE_PATH, "version": OFFERED_VERSION,
                                         "install_package_size": size, "total_size": 1 << 20}}}
        answer = {"errno": 0, "data": {"conf_value": {"info": json.dumps(info)}}}
        command = {"cmd": "add_routes", "routes": [
            {"path": "/api/downloadconfig", "content_type": "application/json", "body": json.dumps(answer)}]}
        server.stdin.write(json.dumps(command) + "\n")
        server.stdin.flush()
        server.stdout.readline()

        config_path = os.path.join(bin_copy, "resource", "config_def.json")
        with open(os.path.join(args.source, "resource", "config_def.json"), encoding="utf-8") as f:
            config = json.load(f)
        config["common"]["platform"] = "windows"
        config["common"]["url"] = base + "/api/downloadconfig"
        config["common"]["analytics_host"] = "127.0.0.1:%d" % port
        config["common"]["default_download_url"] = ""
        config["common"]["service_agreement"] = base + "/agreement.html"
        with open(config_path, "w", encoding="utf-8") as f:
            json.dump(config, f, indent=2)

        def check(name, ok, detail=""):
            checks.append(name)
            print("[%s] %s%s" % ("ok" if ok else "FAILED", name, "" if ok else ": " + detail))
            if not ok:
                failures.append(name)

        env = dict(os.environ, TARVO_WINEPREFIX=args.prefix)
        reg = [args.wine_run, "reg"]
        subprocess.run(reg + ["delete", "HKCU\\Software\\Tarvo", "/f"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        installer = os.path.join(bin_copy, "TarvoSkorvelInstaller.exe")

        windowed = subprocess.Popen([args.wine_run, installer], env=env, cwd=work,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            probe = subprocess.run([args.wine_run, args.close_probe, "TarvoSkorvelInstaller"], env=env,
                                   timeout=150, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            windowed.wait(timeout=60)
        except subprocess.TimeoutExpired:
            windowed.kill()
            raise
        check("corner buttons drawn over the page", "buttons: drawn" in probe.stdout, probe.stdout)
        check("system close command leaves the window open", "close: still open" in probe.stdout, probe.stdout)
        windowed_events = analytics_events(log_file)
        check("no event for the system close command", windowed_events == ["start"], repr(windowed_events))

        run = subprocess.run([args.wine_run, installer, "/S"],
                             env=env, cwd=work, timeout=240, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        logs = [n for n in os.listdir(bin_copy) if n.endswith("_log.log")]
        log = ""
        if logs:
            with open(os.path.join(bin_copy, logs[0]), encoding="utf-8", errors="replace") as f:
                log = f.read()

        check("exit code 4 (installed)", run.returncode == 4,
              "exit code %d\n%s\n--- program log ---\n%s" % (run.returncode, run.stdout.decode(errors="replace"), log))

        query = subprocess.run(reg + ["query", "HKCU\\Software\\Tarvo\\TarvoOrvistel"], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        values = {}
        for line in query.stdout.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2].strip()
        check("registry Version", values.get("Version") == OFFERED_VERSION, repr(values))
        install_dir = values.get("installDir", "")
        check("registry installDir", install_dir.endswith("\\TarvoSkorvel"), repr(values))

        events = analytics_events(log_file)[len(windowed_events):]
        check("analytics events", events == EXPECTED_EVENTS, repr(events))
    finally:
        if server is not None:
            server.stdin.close()
            try:
                server.wait(timeout=10)
            except subprocess.TimeoutExpired:
                server.kill()
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (len(checks) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
