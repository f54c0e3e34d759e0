"""What the silent-install scripts under Wine share: the checks they print,
the Wine prefix they run in, the signed package, the program's copy and the
test server's logs."""
import json
import os
import shutil
import subprocess
import time
import urllib.parse

PACKAGE_PATH = "/packages/TarvoSkorvelSetup.exe"
# What win32_test_package.exe registers as its version.
PACKAGE_VERSION = "7.61.0"


def add_install_arguments(parser):
    """The command-line options both install scripts take."""
    parser.add_argument("--bin", required=True, help="the Windows build's bin/ folder")
    parser.add_argument("--package", required=True, help="win32_test_package.exe")
    parser.add_argument("--certs", required=True, help="make_signing_certs.sh's folder")
    parser.add_argument("--wine-run", required=True, help="tools/wine-run.sh")
    parser.add_argument("--prefix", required=True, help="the Wine prefix")
    parser.add_argument("--source", required=True, help="the source folder")


class Checks:
    def __init__(self):
        self.names = []
        self.failures = []

    def check(self, name, ok, detail=""):
        self.names.append(name)
        print("[%s] %s%s" % ("ok" if ok else "FAILED", name, "" if ok else ": " + detail), flush=True)
        if not ok:
            self.failures.append(name)

    def summary(self):
        """Prints the last line and gives the exit code: 1 when any failed or none ran."""
        print("%d passed, %d failed" % (len(self.names) - len(self.failures), len(self.failures)))
        return 1 if self.failures or not self.names else 0


class Wine:
    def __init__(self, wine_run, prefix, work):
        self.run_tool = wine_run
        self.env = dict(os.environ, TARVO_WINEPREFIX=prefix)
        self.work = work

    def run(self, *command, **kwargs):
        return subprocess.run([self.run_tool, *command], env=self.env, cwd=self.work, **kwargs)

    def start(self, *command, **kwargs):
        return subprocess.Popen([self.run_tool, *command], env=self.env, cwd=self.work, **kwargs)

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


def sign_package(package, certs, www):
    """The test package signed by the test CA's code-signing certificate, at
    PACKAGE_PATH below www; gives its size."""
    signed = os.path.join(www, PACKAGE_PATH.lstrip("/"))
    os.makedirs(os.path.dirname(signed), exist_ok=True)
    subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(certs, "signer.pem"),
                    "-key", os.path.join(certs, "signer.key"), "-h", "sha256", "-n", "TarvoSkorvel",
                    "-in", package, "-out", signed], check=True, stdout=subprocess.DEVNULL)
    return os.path.getsize(signed)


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


def point_at_server(bin_copy, port):
    """Points the copy's shipped configuration at a test server on 127.0.0.1."""
    base = "http://127.0.0.1:%d" % port
    config_path = os.path.join(bin_copy, "resource", "config_def.json")
    with open(config_path, encoding="utf-8") as f:
        config = json.load(f)
    config["common"].update({"url": base + "/api/downloadconfig", "analytics_host": "127.0.0.1:%d" % port,
                             "default_download_url": "", "service_agreement": base + "/agreement.html"})
    with open(config_path, "w", encoding="utf-8") as f:
        json.dump(config, f, indent=2)


def download_answer(href, size):
    """The download-configuration service's answer offering the package at href."""
    info = {"windows": {"official": {"href": href, "version": PACKAGE_VERSION, "install_package_size": size,
                                     "total_size": 1 << 20}}}
    return json.dumps({"errno": 0, "data": {"conf_value": {"info": json.dumps(info)}}})


def control(server, command, **fields):
    """One command over a test server's control channel (--control-stdin); its answer."""
    server.stdin.write(json.dumps(dict(fields, cmd=command)) + "\n")
    server.stdin.flush()
    return json.loads(server.stdout.readline())


def add_routes(server, routes):
    """Adds routes over a test server's control channel and waits for its answer."""
    control(server, "add_routes", routes=routes)


def requests(log_file):
    """The test server's request log, one dict a request."""
    if not os.path.exists(log_file):
        return []
    with open(log_file) as f:
        return [json.loads(line) for line in f if line.strip()]


def requested_paths(log_file):
    return [request.get("path", "").split("?")[0] for request in requests(log_file)]


def analytics_events(log_file):
    """The events of the server's request log, each "type" or "type=value"."""
    events = []
    for request in requests(log_file):
        if urllib.parse.urlsplit(request.get("path", "")).path != "/api/analytics":
            continue
        query_text = request.get("query") or urllib.parse.urlsplit(request.get("path", "")).query
        fields = dict(urllib.parse.parse_qsl(query_text))
        event = fields.get("type", "")
        if fields.get("value"):
            event += "=" + fields["value"]
        events.append(event)
    return events


def poll(condition, seconds):
    """Checks the condition every 50 ms until it holds or the time is up; its last value."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(0.05)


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
