#!/usr/bin/env python3
"""Silent installs (/S) under Wine of the Windows program as it is shipped.

--case shipped: the configuration file exactly as the Windows build wrote
  it into bin/resource (platform "windows", the demo services' address
  127.0.0.1:18610), with tools/demo_services.py listening there and
  offering win32_test_package.exe as the Windows package. Passes when the
  installer exits 4 after fetching the Windows package, and the package saw
  an .exe path with backslashes as its own: its argv[0] is its module's
  file name, and the raw command line starts with that path, quoted.
--case https: the package comes from an HTTPS server whose certificate
  chains to a test CA. With that CA in cacert.pem the install ends 4;
  without it the installer exits 2 (download failed) and the server never
  gets a request for the package.

Prints "N passed, N failed" last.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

DEMO_PORT = 18610
PACKAGE_PATH = "/packages/TarvoSkorvelSetup.exe"
# What win32_test_package.exe registers as its version.
PACKAGE_VERSION = "7.61.0"


class Checks:
    def __init__(self):
        self.names = []
        self.failures = []

    def check(self, name, ok, detail=""):
        self.names.append(name)
        print("[%s] %s%s" % ("ok" if ok else "FAILED", name, "" if ok else ": " + detail), flush=True)
        if not ok:
            self.failures.append(name)


class Wine:
    def __init__(self, args, work):
        self.run_tool = args.wine_run
        self.env = dict(os.environ, TARVO_WINEPREFIX=args.prefix)
        self.work = work

    def run(self, *command, **kwargs):
        return subprocess.run([self.run_tool, *command], env=self.env, cwd=self.work, **kwargs)

    def forget_install(self):
        self.run("reg", "delete", "HKCU\\Software\\Tarvo", "/f", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def installed_values(self):
        query = self.run("reg", "query", "HKCU\\Software\\Tarvo\\TarvoOrvistel", stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
        values = {}
        for line in query.stdout.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[1].startswith("REG_"):
                values[parts[0]] = parts[2].strip()
        return values

    def unix_path(self, windows_path):
        return self.run("winepath", "-u", windows_path, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                        text=True).stdout.strip()

    def silent_install(self, bin_copy):
        """The installer's exit code, and its output and program log for a report."""
        run = self.run(os.path.join(bin_copy, "TarvoSkorvelInstaller.exe"), "/S", timeout=240,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        log = ""
        for name in os.listdir(bin_copy):
            if name.endswith("_log.log"):
                with open(os.path.join(bin_copy, name), encoding="utf-8", errors="replace") as f:
                    log += f.read()
                os.remove(os.path.join(bin_copy, name))
        return run.returncode, "%s\n--- program log ---\n%s" % (run.stdout.decode(errors="replace"), log)


def copy_program(bin_dir, work, extra_cas):
    """A copy of the shipped program folder whose cacert.pem also holds extra_cas."""
    bin_copy = os.path.join(work, "bin")
    shutil.rmtree(bin_copy, ignore_errors=True)
    os.makedirs(bin_copy)
    shutil.copy(os.path.join(bin_dir, "TarvoSkorvelInstaller.exe"), bin_copy)
    shutil.copytree(os.path.join(bin_dir, "resource"), os.path.join(bin_copy, "resource"))
    with open(os.path.join(bin_copy, "resource", "cacert.pem"), "a") as bundle:
        for ca in extra_cas:
            with open(ca) as f:
                bundle.write(f.read())
    return bin_copy


def requested_paths(log_file):
    paths = []
    if os.path.exists(log_file):
        with open(log_file) as f:
            paths = [json.loads(line).get("path", "").split("?")[0] for line in f if line.strip()]
    return paths


def stop(process):
    if process is None:
        return
    if process.stdin:
        process.stdin.close()
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()


def case_shipped(args, work, wine, checks):
    shipped = os.path.join(args.bin, "resource", "config_def.json")
    with open(shipped, encoding="utf-8") as f:
        config = json.load(f)
    checks.check("shipped configuration asks for the windows entry", config["common"].get("platform") == "windows",
                 repr(config["common"]))

    services = None
    try:
        services = subprocess.Popen(
            [sys.executable, os.path.join(args.source, "tools", "demo_services.py"), "--work",
             os.path.join(work, "services"), "--windows-package", args.package, "--port", str(DEMO_PORT),
             "--version", PACKAGE_VERSION], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in services.stdout:
            if line.startswith("demo services: listening"):
                break
        else:
            checks.check("demo services listen on 127.0.0.1:%d" % DEMO_PORT, False, "they ended first")
            return

        bin_copy = copy_program(args.bin, work, [os.path.join(work, "services", "ca", "demo-ca.pem")])
        with open(os.path.join(bin_copy, "resource", "config_def.json"), "rb") as copied, open(shipped, "rb") as f:
            checks.check("configuration file as shipped", copied.read() == f.read())

        wine.forget_install()
        code, report = wine.silent_install(bin_copy)
        checks.check("exit code 4 (installed)", code == 4, "exit code %d\n%s" % (code, report))
        paths = requested_paths(os.path.join(work, "services", "requests.log"))
        checks.check("Windows package fetched", PACKAGE_PATH in paths, repr(paths))

        values = wine.installed_values()
        checks.check("registry Version", values.get("Version") == PACKAGE_VERSION, repr(values))
        self_file = wine.unix_path(values.get("installDir", "") + "\\package-self.txt")
        seen = {}
        if self_file and os.path.exists(self_file):
            with open(self_file, encoding="utf-8-sig") as f:
                seen = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        argv0 = seen.get("argv0", "")
        checks.check("package's argv[0] is an .exe path with backslashes",
                     argv0.lower().endswith("\\package.exe") and "/" not in argv0 and argv0[1:3] == ":\\",
                     repr(seen))
        checks.check("package's argv[0] is its own module's file name",
                     argv0 != "" and argv0.lower() == seen.get("module", "").lower(), repr(seen))
        # The start quotes a token only where the Windows rules need it.
        line = seen.get("command_line", "")
        checks.check("package's raw command line starts with its backslashed path",
                     argv0 != "" and (line.startswith(argv0 + " ") or line.startswith('"%s" ' % argv0)),
                     repr(seen))
    finally:
        stop(services)


def case_https(args, work, wine, checks):
    tls = os.path.join(work, "tls")
    subprocess.run(["sh", os.path.join(args.source, "tests", "support", "make_test_ca.sh"), tls], check=True)
    www = os.path.join(work, "www")
    os.makedirs(os.path.join(www, "packages"))
    package = os.path.join(www, PACKAGE_PATH.lstrip("/"))
    subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(args.certs, "signer.pem"),
                    "-key", os.path.join(args.certs, "signer.key"), "-h", "sha256", "-n", "TarvoSkorvel",
                    "-in", args.package, "-out", package], check=True, stdout=subprocess.DEVNULL)
    size = os.path.getsize(package)

    servers = []
    try:
        def start(name, *options):
            log_file = os.path.join(work, name + ".log")
            server = subprocess.Popen(
                [sys.executable, os.path.join(args.source, "tests", "support", "test_server.py"), "--root", www,
                 "--log-file", log_file, "--control-stdin", *options],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            servers.append(server)
            return server, int(server.stdout.readline()), log_file

        packages, tls_port, packages_log = start("packages", "--tls-cert", os.path.join(tls, "server.pem"),
                                                 "--tls-key", os.path.join(tls, "server.key"))
        packages.stdin.write(json.dumps({"cmd": "add_routes", "routes": [
            {"path": PACKAGE_PATH, "file": PACKAGE_PATH.lstrip("/")}]}) + "\n")
        packages.stdin.flush()
        packages.stdout.readline()

        service, port, _ = start("service")
        base = "http://127.0.0.1:%d" % port
        info = {"windows": {"official": {"href": "https://127.0.0.1:%d%s" % (tls_port, PACKAGE_PATH),
                                         "version": PACKAGE_VERSION, "install_package_size": size,
                                         "total_size": 1 << 20}}}
        answer = {"errno": 0, "data": {"conf_value": {"info": json.dumps(info)}}}
        service.stdin.write(json.dumps({"cmd": "add_routes", "routes": [
            {"path": "/api/downloadconfig", "content_type": "application/json", "body": json.dumps(answer)},
            {"path": "/api/analytics", "body": "ok"}]}) + "\n")
        service.stdin.flush()
        service.stdout.readline()

        for trusted in (True, False):
            extra = [os.path.join(args.certs, "ca.pem")] + ([os.path.join(tls, "ca.pem")] if trusted else [])
            bin_copy = copy_program(args.bin, work, extra)
            config_path = os.path.join(bin_copy, "resource", "config_def.json")
            with open(config_path, encoding="utf-8") as f:
                config = json.load(f)
            config["common"].update({"url": base + "/api/downloadconfig", "analytics_host": "127.0.0.1:%d" % port,
                                     "default_download_url": "", "service_agreement": base + "/agreement.html"})
            with open(config_path, "w", encoding="utf-8") as f:
                json.dump(config, f, indent=2)

            before = requested_paths(packages_log).count(PACKAGE_PATH)
            wine.forget_install()
            code, report = wine.silent_install(bin_copy)
            fetched = requested_paths(packages_log).count(PACKAGE_PATH) - before
            if trusted:
                checks.check("HTTPS package from a CA in cacert.pem: exit code 4", code == 4,
                             "exit code %d\n%s" % (code, report))
                checks.check("HTTPS package from a CA in cacert.pem: fetched", fetched > 0)
            else:
                checks.check("HTTPS package from a CA not in cacert.pem: exit code 2", code == 2,
                             "exit code %d\n%s" % (code, report))
                checks.check("HTTPS package from a CA not in cacert.pem: never requested", fetched == 0,
                             "%d requests" % fetched)
    finally:
        for server in servers:
            stop(server)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=["shipped", "https"])
    parser.add_argument("--bin", required=True, help="the Windows build's bin/ folder")
    parser.add_argument("--package", required=True, help="win32_test_package.exe")
    parser.add_argument("--certs", required=True, help="make_signing_certs.sh's folder")
    parser.add_argument("--wine-run", required=True, help="tools/wine-run.sh")
    parser.add_argument("--prefix", required=True, help="the Wine prefix")
    parser.add_argument("--source", required=True, help="the source folder")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tarvo-wine-%s-" % args.case)
    checks = Checks()
    try:
        wine = Wine(args, work)
        (case_shipped if args.case == "shipped" else case_https)(args, work, wine, checks)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (len(checks.names) - len(checks.failures), len(checks.failures)))
    return 1 if checks.failures or not checks.names else 0


if __name__ == "__main__":
    sys.exit(main())
