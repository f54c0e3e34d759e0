#!/usr/bin/env python3
"""The demo's local services on 127.0.0.1 (port 18610, as resource/config_def.json says).

- GET /api/downloadconfig: the download-configuration answer, channel
  "official", for platform "linux" and, given a Windows package, "windows":
  each package's address, version and sizes.
- GET /packages/TarvoSkorvelSetup.bin: the demo installer package
  (tools/demo-package.sh filled in), signed at start by tools/sign-package
  with a demo CA made here with the openssl CLI.
- GET /packages/TarvoSkorvelSetup.exe: with --windows-package, that Windows
  program (for example the Windows build's win32_test_package.exe), given an
  Authenticode signature by the same demo CA with osslsigncode.
- GET /api/analytics: the analytics sink; each event is printed and
  appended to WORK/analytics.log as "type=... value=...".
- Anything else (agreement, carousel pages): a small HTML page.

Standard library only; the HTTP side is tests/support/test_server.py used as
a library (Range requests, HEAD, keep-alive). Runs until SIGTERM or Ctrl-C.

    demo_services.py --work DIR [--registry-tool PATH] [--windows-package EXE]
                     [--port 18610] [--version 7.60.0]

At least one of the packages: the Linux one needs --registry-tool.

writes into DIR: ca/ (demo-ca.pem, the certificate to trust), www/ (the
signed package), requests.log (every request as JSON), analytics.log, and
"ready" once it listens.
"""

import argparse
import json
import os
import subprocess
import sys
import time
from urllib.parse import parse_qsl, urlsplit

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import test_server  # noqa: E402  (the shared local HTTP server)

PACKAGE_PATH = "/packages/TarvoSkorvelSetup.bin"
WINDOWS_PACKAGE_PATH = "/packages/TarvoSkorvelSetup.exe"


def run(*command, cwd=None):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_demo_ca(folder):
    """A CA and a code-signing certificate under it, both valid for a day.
    RSA keys: Wine's certificate checks know no ECDSA."""
    os.makedirs(folder, exist_ok=True)
    for name in ("demo-ca", "demo-signer"):
        run("openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
            "-out", name + ".key", cwd=folder)
    run("openssl", "req", "-x509", "-new", "-key", "demo-ca.key", "-out", "demo-ca.pem", "-days", "1",
        "-subj", "/CN=Tarvo Demo Code Signing CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    run("openssl", "req", "-new", "-key", "demo-signer.key", "-out", "demo-signer.csr",
        "-subj", "/CN=Tarvo Demo Package Signer", cwd=folder)
    with open(os.path.join(folder, "demo-signer.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\n"
                "keyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=codeSigning\n")
    run("openssl", "x509", "-req", "-in", "demo-signer.csr", "-CA", "demo-ca.pem", "-CAkey", "demo-ca.key",
        "-set_serial", "0x%x" % int(time.time() * 1000), "-days", "1", "-extfile", "demo-signer.ext",
        "-out", "demo-signer.pem", cwd=folder)


def make_package(path, registry_tool, version, client_name, ca_folder):
    with open(os.path.join(HERE, "demo-package.sh"), encoding="utf-8") as f:
        script = f.read()
    for key, value in (("REGISTRY_TOOL", registry_tool), ("VERSION", version), ("CLIENT_NAME", client_name)):
        if "'" in value:
            raise SystemExit("demo_services: a quote in %s is not supported" % key)
        script = script.replace("@%s@" % key, value)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(script)
    run(os.path.join(HERE, "sign-package"), "--key", os.path.join(ca_folder, "demo-signer.key"),
        "--cert", os.path.join(ca_folder, "demo-signer.pem"), path)
    return os.path.getsize(path)


def make_windows_package(path, program, ca_folder):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    run("osslsigncode", "sign", "-certs", os.path.join(ca_folder, "demo-signer.pem"),
        "-key", os.path.join(ca_folder, "demo-signer.key"), "-h", "sha256", "-n", "TarvoSkorvel",
        "-in", program, "-out", path)
    return os.path.getsize(path)


def offers_answer(offers, version, total):
    """The service's answer offering version on each platform of offers
    ({platform: (package address, package size)})."""
    info = {name: {"official": {"href": href, "version": version, "install_package_size": size,
                                "total_size": total}}
            for name, (href, size) in offers.items()}
    return json.dumps({"errno": 0, "data": {"conf_value": {"info": json.dumps(info)}}})


def download_answer(url, version, size, total):
    return offers_answer({"linux": (url, size)}, version, total)


class DemoStore(test_server.Store):
    """The request log, which also prints each analytics event."""

    def __init__(self, log_path, analytics_path):
        super().__init__(log_path)
        self.analytics = open(analytics_path, "a", encoding="utf-8")

    def log(self, entry):
        super().log(entry)
        if entry.get("path") != "/api/analytics":
            return
        query = dict(parse_qsl(entry.get("query", ""), keep_blank_values=True))
        line = "type=%s value=%s" % (query.get("type", ""), query.get("value", ""))
        with self.lock:
            self.analytics.write(line + "\n")
            self.analytics.flush()
        print("demo services: analytics " + line, flush=True)


def main():
    parser = argparse.ArgumentParser(description="The installer demo's local services.")
    parser.add_argument("--work", required=True, help="folder for the CA, package and logs")
    parser.add_argument("--registry-tool", help="path of build/bin/tarvo-registry (the Linux package)")
    parser.add_argument("--windows-package", help="a Windows program to offer as the Windows package")
    parser.add_argument("--port", type=int, default=18610)
    parser.add_argument("--version", default="7.60.0", help="client version the service offers")
    parser.add_argument("--client-name", default="TarvoSkorvel")
    args = parser.parse_args()
    if not args.registry_tool and not args.windows_package:
        parser.error("give --registry-tool (the Linux package), --windows-package, or both")

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    ca_folder = os.path.join(work, "ca")
    make_demo_ca(ca_folder)
    www = os.path.join(work, "www")
    base = "http://127.0.0.1:%d" % args.port
    offers = {}
    if args.registry_tool:
        offers["linux"] = (base + PACKAGE_PATH, make_package(
            os.path.join(www, PACKAGE_PATH.lstrip("/")), os.path.abspath(args.registry_tool), args.version,
            args.client_name, ca_folder))
    if args.windows_package:
        offers["windows"] = (base + WINDOWS_PACKAGE_PATH, make_windows_package(
            os.path.join(www, WINDOWS_PACKAGE_PATH.lstrip("/")), os.path.abspath(args.windows_package), ca_folder))

    store = DemoStore(os.path.join(work, "requests.log"), os.path.join(work, "analytics.log"))
    store.add_routes([
        {"path": "/api/downloadconfig", "content_type": "application/json",
         "body": offers_answer(offers, args.version, 100 << 20)},
        {"path": "/api/analytics", "content_type": "text/plain", "body": "ok"},
    ] + [{"path": urlsplit(url).path, "file": urlsplit(url).path.lstrip("/"),
          "content_type": "application/octet-stream"} for url, _ in offers.values()] + [
        {"path": "/", "prefix": True, "content_type": "text/html; charset=utf-8",
         "body": "<html><body><p>TarvoSkorvel demo page</p></body></html>"},
    ])

    try:
        server = test_server.make_server("127.0.0.1", args.port, store, www)
    except OSError as error:
        raise SystemExit("demo services: cannot listen on 127.0.0.1:%d: %s" % (args.port, error))

    print("demo services: listening on %s (%s, version %s)" % (
        base, ", ".join("%s package %d bytes" % (name, length) for name, (_, length) in offers.items()),
        args.version), flush=True)
    with open(os.path.join(work, "ready"), "w") as f:
        f.write("%d\n" % args.port)
    test_server.serve(server)


if __name__ == "__main__":
    main()
