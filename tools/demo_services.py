#!/usr/bin/env python3
"""The demo's local services on 127.0.0.1 (port 18610, as resource/config_def.json says).

- GET /api/downloadconfig: the download-configuration answer for platform
  "linux", channel "official": the package's address, version and sizes.
- GET /packages/TarvoSkorvelSetup.bin: the demo installer package
  (tools/demo-package.sh filled in), signed at start by tools/sign-package
  with a demo CA made here with the openssl CLI.
- GET /api/analytics: the analytics sink; each event is printed and
  appended to WORK/analytics.log as "type=... value=...".
- Anything else (agreement, carousel pages): a small HTML page.

Standard library only; the HTTP side is tests/support/test_server.py used as
a library (Range requests, HEAD, keep-alive). Runs until SIGTERM or Ctrl-C.

    demo_services.py --work DIR --registry-tool PATH [--port 18610] [--version 7.60.0]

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
from urllib.parse import parse_qsl

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import test_server  # noqa: E402  (the shared local HTTP server)

PACKAGE_PATH = "/packages/TarvoSkorvelSetup.bin"


def run(*command, cwd=None):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_demo_ca(folder):
    """A CA and a code-signing certificate under it, both valid for a day."""
    os.makedirs(folder, exist_ok=True)
    for name in ("demo-ca", "demo-signer"):
        run("openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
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


def download_answer(url, version, size, total):
    info = {"linux": {"official": {"href": url, "version": version,
                                   "install_package_size": size, "total_size": total}}}
    return json.dumps({"errno": 0, "data": {"conf_value": {"info": json.dumps(info)}}})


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
    parser.add_argument("--registry-tool", required=True, help="path of build/bin/tarvo-registry")
    parser.add_argument("--port", type=int, default=18610)
    parser.add_argument("--version", default="7.60.0", help="client version the service offers")
    parser.add_argument("--client-name", default="TarvoSkorvel")
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    ca_folder = os.path.join(work, "ca")
    make_demo_ca(ca_folder)
    www = os.path.join(work, "www")
    size = make_package(os.path.join(www, PACKAGE_PATH.lstrip("/")), os.path.abspath(args.registry_tool),
                        args.version, args.client_name, ca_folder)
    base = "http://127.0.0.1:%d" % args.port

    store = DemoStore(os.path.join(work, "requests.log"), os.path.join(work, "analytics.log"))
    store.add_routes([
        {"path": "/api/downloadconfig", "content_type": "application/json",
         "body": download_answer(base + PACKAGE_PATH, args.version, size, 100 << 20)},
        {"path": "/api/analytics", "content_type": "text/plain", "body": "ok"},
        {"path": PACKAGE_PATH, "file": PACKAGE_PATH.lstrip("/"), "content_type": "application/octet-stream"},
        {"path": "/", "prefix": True, "content_type": "text/html; charset=utf-8",
         "body": "<html><body><p>TarvoSkorvel demo page</p></body></html>"},
    ])

    try:
        server = test_server.make_server("127.0.0.1", args.port, store, www)
    except OSError as error:
        raise SystemExit("demo services: cannot listen on 127.0.0.1:%d: %s" % (args.port, error))

    print("demo services: listening on %s (package %d bytes, version %s)" % (base, size, args.version),
          flush=True)
    with open(os.path.join(work, "ready"), "w") as f:
        f.write("%d\n" % args.port)
    test_server.serve(server)


if __name__ == "__main__":
    main()
