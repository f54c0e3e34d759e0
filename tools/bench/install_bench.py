#!/usr/bin/env python3
"""Whole-install runs of the real installer for tools/bench/download_bench.sh.

Runs build/bin/TarvoSkorvelInstaller from a program folder of its own (as the
demo does: the build's resource folder, a cacert.pem with a throw-away CA
appended, a config_def.json pointing at a local server) against
tests/support/test_server.py, which answers the download-configuration
request, serves a package signed with tools/sign-package (each connection
paced at --rate bytes a second) and takes the analytics events. Every run
gets fresh registry and data folders, so it is a fresh install. Each run is
timed by /usr/bin/time -v (peak RSS; without it, the same figure from
wait4) and joined with the server's request log. Needs $DISPLAY (the download bench runs it under xvfb-run).

    install_bench.py --build BUILD --work DIR --runs N --rate BYTES_PER_S
                     --big-mib MIB --concurrent N [--window-runs N]

Prints one JSON object per run on standard output:
  {"kind": "install", "package": "big"|"small", ...} silent (/S) installs,
  {"kind": "window", ...}     the window run: set-up page, a click on install, to its exit,
  {"kind": "floor", ...}      the bare toolkit: a wxWidgets frame shown for a second,
  {"kind": "package_run", ...} the package alone, run as the installer runs it,
  {"kind": "gl", "gl": "probed"|"off", ...} silent small installs in pairs,
                              with GTK's OpenGL probe and without it.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import demo_services  # noqa: E402  (make_demo_ca, download_answer)

PACKAGE_NAME = "TarvoSkorvelSetup.bin"
VERSION = "7.60.0"


def package_script(registry_tool):
    with open(os.path.join(SOURCE, "tools", "demo-package.sh"), encoding="utf-8") as f:
        script = f.read()
    for key, value in (("REGISTRY_TOOL", registry_tool), ("VERSION", VERSION), ("CLIENT_NAME", "TarvoSkorvel")):
        script = script.replace("@%s@" % key, value)
    return script


def make_package(path, registry_tool, ca_folder, size):
    """The demo package padded (after its last line) to `size` bytes, then signed."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    script = package_script(registry_tool).encode()
    with open(path, "wb") as f:
        f.write(script)
        left = size - len(script)
        while left > 0:
            chunk = min(left, 1 << 20)
            f.write(b"#" * chunk)
            left -= chunk
    subprocess.run([os.path.join(SOURCE, "tools", "sign-package"), "--key", os.path.join(ca_folder, "demo-signer.key"),
                    "--cert", os.path.join(ca_folder, "demo-signer.pem"), path], check=True)
    return os.path.getsize(path)


def make_program_folder(folder, build, config_url, analytics_host, concurrent, ca_pem):
    os.makedirs(folder)
    shutil.copy2(os.path.join(build, "bin", "TarvoSkorvelInstaller"), folder)
    shutil.copytree(os.path.join(build, "bin", "resource"), os.path.join(folder, "resource"))
    with open(os.path.join(folder, "resource", "cacert.pem"), "a", encoding="utf-8") as out, \
            open(ca_pem, encoding="utf-8") as ca:
        out.write(ca.read())
    with open(os.path.join(SOURCE, "resource", "config_def.json"), encoding="utf-8") as f:
        config = json.load(f)
    common = config["common"]
    common["url"] = config_url
    common["analytics_host"] = analytics_host
    common["default_download_url"] = ""
    common["concurrent"] = concurrent
    with open(os.path.join(folder, "resource", "config_def.json"), "w", encoding="utf-8") as f:
        json.dump(config, f, indent=2)


GNU_TIME = "/usr/bin/time"


class Timed:
    """A program run under /usr/bin/time -v for its peak RSS; where that is
    not installed, the same kernel figure (ru_maxrss) from wait4. The run
    has a process group of its own, so a timeout ends the program too."""

    def __init__(self, command, **popen):
        self.time_file = None
        if os.path.exists(GNU_TIME):
            handle, self.time_file = tempfile.mkstemp(prefix="bench-time-")
            os.close(handle)
            command = [GNU_TIME, "-v", "-o", self.time_file] + command
        self.process = subprocess.Popen(command, start_new_session=True, **popen)
        self.max_rss_kib = None
        self.reaped = None  # (status, rusage) once ended

    def _reap(self, block):
        # wait4 rather than Popen's wait, which would drop the rusage.
        if self.reaped is None:
            pid, status, usage = os.wait4(self.process.pid, 0 if block else os.WNOHANG)
            if pid != 0:
                self.reaped = (status, usage)
        return self.reaped is not None

    def poll(self):
        return 0 if self._reap(False) else None

    def wait(self, timeout):
        deadline = time.time() + timeout
        while not self._reap(False):
            if time.time() > deadline:
                os.killpg(self.process.pid, signal.SIGKILL)
                self._reap(True)
                break
            time.sleep(0.01)
        status, usage = self.reaped
        self.process.returncode = os.waitstatus_to_exitcode(status)
        self.max_rss_kib = usage.ru_maxrss
        if self.time_file:
            with open(self.time_file, encoding="utf-8") as f:
                text = f.read()
            os.remove(self.time_file)
            match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
            self.max_rss_kib = int(match.group(1)) if match else None
            status_match = re.search(r"Exit status: (\d+)", text)
            if status_match:
                self.process.returncode = int(status_match.group(1))
        return self.process.returncode


def read_log(path, after):
    entries = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            entry = json.loads(line)
            if entry["time"] >= after:
                entries.append(entry)
    return entries


def program_log(folder):
    logs = sorted(name for name in os.listdir(folder) if name.endswith("_log.log"))
    if not logs:
        return ""
    with open(os.path.join(folder, logs[-1]), encoding="utf-8", errors="replace") as f:
        return f.read()


class World:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.work = os.path.abspath(args.work)
        self.registry_tool = os.path.join(self.build, "bin", "tarvo-registry")
        ca = os.path.join(self.work, "ca")
        demo_services.make_demo_ca(ca)
        self.ca_pem = os.path.join(ca, "demo-ca.pem")
        www = os.path.join(self.work, "www")
        self.sizes = {
            "big": make_package(os.path.join(www, "big", PACKAGE_NAME), self.registry_tool, ca, args.big_mib << 20),
            # The demo package as it is: the script and its signature.
            "small": make_package(os.path.join(www, "small", PACKAGE_NAME), self.registry_tool, ca, 0),
        }
        self.log = os.path.join(self.work, "install_requests.log")
        port_file = os.path.join(self.work, "install_port")
        self.server = subprocess.Popen(
            [sys.executable, os.path.join(SOURCE, "tests", "support", "test_server.py"), "--root", www,
             "--port-file", port_file, "--log-file", self.log], stdout=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        with open(port_file, encoding="utf-8") as f:
            self.port = int(f.read())
        base = "http://127.0.0.1:%d" % self.port
        routes = [{"path": "/api/analytics", "content_type": "text/plain", "body": "ok"},
                  {"path": "/", "prefix": True, "content_type": "text/html", "body": "<html></html>"}]
        for name, size in self.sizes.items():
            href = "%s/%s/%s" % (base, name, PACKAGE_NAME)
            routes.append({"path": "/%s/%s" % (name, PACKAGE_NAME), "file": "%s/%s" % (name, PACKAGE_NAME),
                           "content_type": "application/octet-stream",
                           "rate": args.rate if name == "big" else 0})
            routes.append({"path": "/api/%s/downloadconfig" % name, "content_type": "application/json",
                           "body": demo_services.download_answer(href, VERSION, size, 100 << 20)})
            make_program_folder(os.path.join(self.work, "program-" + name), self.build,
                                "%s/api/%s/downloadconfig" % (base, name), "127.0.0.1:%d" % self.port,
                                args.concurrent, self.ca_pem)
        request = urllib.request.Request(base + "/__control/routes", data=json.dumps(routes).encode(), method="POST")
        urllib.request.urlopen(request, timeout=10).read()

    def close(self):
        self.server.terminate()
        self.server.wait()

    def run_installer(self, name, arguments, click=False, timeout=120, gl=None):
        folder = os.path.join(self.work, "program-" + name)
        for old in os.listdir(folder):
            if old.endswith(".log"):
                os.remove(os.path.join(folder, old))
        home = tempfile.mkdtemp(dir=self.work, prefix="home-")
        downloads = os.path.join(home, "downloads")
        os.makedirs(downloads)
        os.makedirs(os.path.join(home, "data"))
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
        if gl is not None:
            # "probed": GDK_GL set but empty, a user's choice the program
            # keeps, with which GTK probes for OpenGL as it always did;
            # "off": unset, so the program turns it off itself.
            env.pop("GDK_GL", None)
            if gl == "probed":
                env["GDK_GL"] = ""
        start = time.time()
        process = Timed([os.path.join(folder, "TarvoSkorvelInstaller")] + arguments, cwd=downloads, env=env,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        clicked = None
        if click:
            # The set-up page takes clicks once start-up has handed over to
            # the event loop.
            while process.poll() is None and "TarvoSkorvelInstallApp::OnRun" not in program_log(folder):
                time.sleep(0.05)
            result = subprocess.run([os.path.join(self.build, "bin", "bench_click_install"), "TarvoSkorvelInstaller"],
                                    timeout=60)
            clicked = result.returncode == 0
        code = process.wait(timeout)
        end = time.time()
        installed = os.path.exists(os.path.join(home, "data", "tarvo", "TarvoSkorvel", "TarvoSkorvel"))
        log_text = program_log(folder)
        rss = process.max_rss_kib
        shutil.rmtree(home, ignore_errors=True)

        requests = read_log(self.log, start)
        config = [r["time"] for r in requests if r["path"] == "/api/%s/downloadconfig" % name]
        package = [r for r in requests if r["path"] == "/%s/%s" % (name, PACKAGE_NAME)]
        starts = {}
        for r in package:
            starts.setdefault(r["connection"], r["time"])
        events = [r for r in requests if r["path"] == "/api/analytics"]
        total = re.search(r"download package ok, total_time = (\d+)", log_text)
        run = {"package": name, "bytes": self.sizes[name], "exit_code": code, "installed": installed,
               "clicked": clicked, "start": start, "end": end, "wall_s": end - start,
               "max_rss_kib": rss,
               "config_request": config[0] if config else None,
               "package_requests": sorted(starts.values()),
               "events": [(r["time"], dict(pair.split("=", 1) for pair in r["query"].split("&") if "=" in pair)
                           .get("type", "")) for r in events],
               "download_total_ms": int(total.group(1)) if total else None, "gl": gl}
        return run

    def package_run(self):
        """The signed package alone, with the switches the installer gives it."""
        home = tempfile.mkdtemp(dir=self.work, prefix="package-")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(home, "config"))
        package = os.path.join(home, PACKAGE_NAME)
        shutil.copy2(os.path.join(self.work, "www", "small", PACKAGE_NAME), package)
        os.chmod(package, 0o755)
        start = time.time()
        subprocess.run([package, "/I", " ", "/S", os.path.join(home, "TarvoSkorvel"), "/P", "1", "/O", "0", "/E", "0"],
                       env=env, check=True)
        seconds = time.time() - start
        shutil.rmtree(home, ignore_errors=True)
        return seconds

    def floor(self):
        start = time.time()
        process = Timed([os.path.join(self.build, "bin", "bench_toolkit_floor"), "1000"])
        code = process.wait(60)
        return {"exit_code": code, "wall_s": time.time() - start, "max_rss_kib": process.max_rss_kib}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--window-runs", type=int, default=1)
    parser.add_argument("--rate", type=int, default=3000000)
    parser.add_argument("--big-mib", type=int, default=24)
    parser.add_argument("--concurrent", type=int, default=4)
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        raise SystemExit("install_bench.py needs an X display (run it under xvfb-run)")
    os.makedirs(args.work, exist_ok=True)
    world = World(args)
    try:
        for _ in range(args.runs):
            print(json.dumps({"kind": "package_run", "seconds": world.package_run()}), flush=True)
        for i in range(args.runs):
            for name in ("big", "small"):
                print(json.dumps(dict(world.run_installer(name, ["/S"]), kind="install", index=i)), flush=True)
        # The toolkit with and without its OpenGL probe, in pairs side by
        # side (the order swapped each time) so that the machine's load
        # weighs on both alike.
        for i in range(args.runs):
            order = ("probed", "off") if i % 2 == 0 else ("off", "probed")
            for gl in order:
                print(json.dumps(dict(world.run_installer("small", ["/S"], gl=gl), kind="gl", index=i)), flush=True)
        for i in range(args.window_runs):
            print(json.dumps(dict(world.run_installer("big", [], click=True), kind="window", index=i)), flush=True)
            print(json.dumps(dict(world.floor(), kind="floor", index=i)), flush=True)
    finally:
        world.close()


if __name__ == "__main__":
    main()
