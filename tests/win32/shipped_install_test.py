#!/usr/bin/env python3
"""Silent installs (/S) under Wine of the Windows program as it is shipped.

--case shipped: the configuration file exactly as the Windows build wrote
  it into bin/resource (platform "windows", the demo services' address
  127.0.0.1:18610), with tools/demo_services.py listening there and
  offering win32_test_package.exe as the Windows package. Passes when the
  installer exits 4 after fetching the Windows package, and the package saw
  an .exe path with backslashes as its own: its argv[0] is its module's
  file name, and its raw command line is the "install cmd:" line of the
  program log, that path quoted and then the switches.
--case https: the package comes from an HTTPS server whose certificate
  chains to a test CA. With that CA in cacert.pem the install ends 4;
  without it, or with a certificate for another host name, the installer
  exits 2 (download failed) and the server never gets a request for the
  package.

Prints "N passed, N failed" last.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

from wine_install import (PACKAGE_PATH, PACKAGE_VERSION, Checks, Wine, add_install_arguments, add_routes,
                          copy_program, download_answer, point_at_server, requested_paths, sign_package, stop)

DEMO_PORT = 18610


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
        # The package reads the line as the installer built and logged it.
        line = seen.get("command_line", "")
        switches = ' /I " " /S "%s" /P "[01]" /O "[01]" /E "[01]"' % re.escape(values.get("installDir", ""))
        checks.check("package's raw command line is the built one, its backslashed path quoted",
                     argv0 != "" and re.fullmatch(re.escape('"%s"' % argv0) + switches, line) is not None,
                     repr(seen))
        logged = [entry.split("install cmd: ", 1)[1] for entry in report.splitlines() if "install cmd: " in entry]
        checks.check("package's raw command line is the logged one", logged == [line],
                     "logged %r, raw %r" % (logged, line))
    finally:
        stop(services)


def make_other_host_certificate(tls):
    """A server certificate from the test CA for a name that is not 127.0.0.1."""
    key, csr, ext, pem = (os.path.join(tls, "other_host." + e) for e in ("key", "csr", "ext", "pem"))
    subprocess.run(["openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                    "-keyout", key, "-out", csr, "-subj", "/CN=other.invalid"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(ext, "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:other.invalid\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", os.path.join(tls, "ca.pem"),
                    "-CAkey", os.path.join(tls, "ca.key"), "-CAcreateserial", "-days", "30", "-extfile", ext,
                    "-out", pem], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return pem, key


def case_https(args, work, wine, checks):
    tls = os.path.join(work, "tls")
    subprocess.run(["sh", os.path.join(args.source, "tests", "support", "make_test_ca.sh"), tls], check=True)
    other_host = make_other_host_certificate(tls)
    www = os.path.join(work, "www")
    size = sign_package(args.package, args.certs, www)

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

        def package_server(name, certificate, key):
            server, port, log_file = start(name, "--tls-cert", certificate, "--tls-key", key)
            add_routes(server, [{"path": PACKAGE_PATH, "file": PACKAGE_PATH.lstrip("/")}])
            return port, log_file

        right_host = package_server("packages", os.path.join(tls, "server.pem"), os.path.join(tls, "server.key"))
        wrong_host = package_server("other-host", *other_host)
        service, port, _ = start("service")
        add_routes(service, [{"path": "/api/analytics", "body": "ok"}])

        signing_ca = os.path.join(args.certs, "ca.pem")
        test_ca = os.path.join(tls, "ca.pem")
        cases = [  # what, the CAs cacert.pem gains, the package server, exit code
            ("a CA in cacert.pem", [signing_ca, test_ca], right_host, 4),
            ("a CA not in cacert.pem", [signing_ca], right_host, 2),
            ("a certificate for another host", [signing_ca, test_ca], wrong_host, 2),
        ]
        for what, cas, (tls_port, packages_log), expected in cases:
            add_routes(service, [{"path": "/api/downloadconfig", "content_type": "application/json",
                                  "body": download_answer("https://127.0.0.1:%d%s" % (tls_port, PACKAGE_PATH),
                                                          size)}])
            bin_copy = copy_program(args.bin, work, cas)
            point_at_server(bin_copy, port)

            before = requested_paths(packages_log).count(PACKAGE_PATH)
            wine.forget_install()
            code, report = wine.silent_install(bin_copy)
            fetched = requested_paths(packages_log).count(PACKAGE_PATH) - before
            checks.check("HTTPS package from %s: exit code %d" % (what, expected), code == expected,
                         "exit code %d\n%s" % (code, report))
            if expected == 4:
                checks.check("HTTPS package from %s: fetched" % what, fetched > 0)
            else:
                checks.check("HTTPS package from %s: never requested" % what, fetched == 0,
                             "%d requests" % fetched)
    finally:
        for server in servers:
            stop(server)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=["shipped", "https"])
    add_install_arguments(parser)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tarvo-wine-%s-" % args.case)
    checks = Checks()
    try:
        wine = Wine(args.wine_run, args.prefix, work)
        (case_shipped if args.case == "shipped" else case_https)(args, work, wine, checks)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
