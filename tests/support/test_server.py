#!/usr/bin/env python3
"""Local HTTP(S) server for the network tests: files, canned answers, faults.

Standard library only. Binds 127.0.0.1 (port 0 by default), prints the chosen
port as the first line on stdout and runs until killed. The options, the
route keys and the control channels are described in README.md next to this
file; `--help` lists the options.
"""

import argparse
import base64
import gzip
import json
import mimetypes
import os
import signal
import socket
import socketserver
import ssl
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

CONTROL_PREFIX = "/__control/"
CHUNK = 65536
LONG_STALL_MS = 600000

# Generated bodies repeat 0, 1, ..., 250: a period that no power-of-two
# segment size divides, so a piece written at the wrong offset shows.
PATTERN_PERIOD = 251
_PATTERN = bytes(i % PATTERN_PERIOD for i in range(PATTERN_PERIOD)) * (CHUNK // PATTERN_PERIOD + 2)

# Route keys and the types each accepts; anything else is refused so that a
# typo in a test shows at once instead of silently doing nothing.
ROUTE_KEYS = {
    "path": str,
    "prefix": bool,
    "status": int,
    "reason": str,
    "headers": (dict, list),
    "raw_headers": list,
    "body": str,
    "body_base64": str,
    "file": (str, bool),
    "generate": int,
    "ranges": bool,
    "content_type": str,
    "encoding": str,
    "force_encoding": bool,
    "delay_ms": int,
    "drop_after": int,
    "hangup": bool,
    "rate": int,
    "start_rate": int,
    "stall_ms": int,
    "stall_after": int,
    "stall_after_percent": int,
    "gzip_zeros": int,
    "chunked": bool,
    "endless": bool,
    "busy_first": int,
    "busy_status": int,
    "retry_after": str,
}


def validate_route(route):
    if not isinstance(route, dict):
        raise ValueError("a route is a JSON object")
    for key, value in route.items():
        if key not in ROUTE_KEYS:
            raise ValueError("unknown route key: %s" % key)
        kinds = ROUTE_KEYS[key]
        if isinstance(value, bool) and kinds is int:
            raise ValueError("route key %s wants a number" % key)
        if not isinstance(value, kinds):
            raise ValueError("route key %s has the wrong type" % key)
    headers = route.get("headers", {})
    if isinstance(headers, list) and not all(
            isinstance(p, list) and len(p) == 2 and all(isinstance(x, str) for x in p) for p in headers):
        raise ValueError("headers as a list are [name, value] pairs of strings")
    if not all(isinstance(line, str) for line in route.get("raw_headers", [])):
        raise ValueError("raw_headers are strings")
    if not route.get("path", "").startswith("/"):
        raise ValueError("a route needs a path starting with /")
    if route.get("encoding", "") not in ("", "gzip", "deflate"):
        raise ValueError("encoding is gzip or deflate")
    sources = [k for k in ("body", "body_base64", "file", "generate", "gzip_zeros", "endless") if k in route]
    if len(sources) > 1:
        raise ValueError("a route has one of body, body_base64, file, generate, gzip_zeros, endless")
    if not 0 <= route.get("stall_after_percent", 0) <= 100:
        raise ValueError("stall_after_percent is from 0 to 100")
    if "stall_after" in route and "stall_after_percent" in route:
        raise ValueError("a route has stall_after or stall_after_percent, not both")
    if min(route.get(k, 0) for k in ("generate", "rate", "start_rate", "gzip_zeros")) < 0:
        raise ValueError("generate, rate, start_rate and gzip_zeros are not negative")
    if route.get("busy_first", 0) < 0:
        raise ValueError("busy_first is not negative")
    if not 400 <= route.get("busy_status", 503) <= 599:
        raise ValueError("busy_status is an error status, from 400 to 599")
    return route


def routes_from_json(value):
    """Accepts one route, a list of routes, or {"routes": [...]}."""
    if isinstance(value, dict) and "routes" in value and "path" not in value:
        value = value["routes"]
    if isinstance(value, dict):
        value = [value]
    if not isinstance(value, list):
        raise ValueError("routes are a JSON object or array")
    return [validate_route(r) for r in value]


class Store:
    """Routes and the request log, shared by every connection thread."""

    def __init__(self, log_path):
        self.lock = threading.Lock()
        self.exact = {}
        self.prefixes = {}
        self.requests = []
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else None
        # Each connection's opening and closing, as steps of one counter, so
        # spans compare exactly; and the sockets of those still open.
        self.step = 0
        self.spans = {}
        self.open_sockets = {}
        # Busy answers still to give, per route (prefix flag, path).
        self.busy_left = {}

    def add_routes(self, routes):
        with self.lock:
            for route in routes:
                table = self.prefixes if route.get("prefix") else self.exact
                table[route["path"]] = route
                self.busy_left[(bool(route.get("prefix")), route["path"])] = route.get("busy_first", 0)

    def clear_routes(self):
        with self.lock:
            self.exact.clear()
            self.prefixes.clear()
            self.busy_left.clear()

    def all_routes(self):
        with self.lock:
            return list(self.exact.values()) + list(self.prefixes.values())

    def find(self, path):
        with self.lock:
            if path in self.exact:
                return self.exact[path]
            best = None
            for prefix, route in self.prefixes.items():
                if path.startswith(prefix) and (best is None or len(prefix) > len(best["path"])):
                    best = route
            return best

    def take_busy(self, route):
        """True while the route still owes busy answers; counts this one."""
        key = (bool(route.get("prefix")), route["path"])
        with self.lock:
            left = self.busy_left.get(key, 0)
            if left <= 0:
                return False
            self.busy_left[key] = left - 1
            return True

    def log(self, entry):
        with self.lock:
            self.requests.append(entry)
            if self.log_file:
                self.log_file.write(json.dumps(entry) + "\n")
                self.log_file.flush()

    def logged(self):
        with self.lock:
            return list(self.requests)

    def clear_requests(self):
        with self.lock:
            self.requests.clear()

    def connection_opened(self, connection_id, sock):
        with self.lock:
            # A client's close reaches the kernel before its next connect,
            # but the thread serving that connection may notice it later:
            # close first what the kernel already sees closed.
            self._close_gone_peers()
            self.step += 1
            self.spans[connection_id] = {"connection": connection_id, "opened": self.step, "closed": 0}
            self.open_sockets[connection_id] = sock

    def connection_closed(self, connection_id):
        with self.lock:
            self._closed(connection_id)

    def _close_gone_peers(self):
        for other, other_sock in list(self.open_sockets.items()):
            if not peer_still_connected(other_sock):
                self._closed(other)

    def _closed(self, connection_id):
        if self.open_sockets.pop(connection_id, None) is not None:
            self.step += 1
            self.spans[connection_id]["closed"] = self.step

    def connections(self):
        with self.lock:
            # A thread stalling on its connection sees the client go only
            # when it wakes.
            self._close_gone_peers()
            return [dict(span) for _, span in sorted(self.spans.items())]


TCP_ESTABLISHED = 1


def peer_still_connected(sock):
    """False once the kernel has seen the peer close (or reset) the socket."""
    try:
        return sock.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 8)[0] == TCP_ESTABLISHED
    except (OSError, ValueError):
        return False


def command(store, text):
    """One line of the stdin control channel; answers one JSON object."""
    try:
        request = json.loads(text)
        name = request.get("cmd")
        if name == "add_routes":
            store.add_routes(routes_from_json(request.get("routes", [])))
            return {"ok": True}
        if name == "clear_routes":
            store.clear_routes()
            return {"ok": True}
        if name == "routes":
            return {"ok": True, "routes": store.all_routes()}
        if name == "requests":
            return {"ok": True, "requests": store.logged()}
        if name == "clear_requests":
            store.clear_requests()
            return {"ok": True}
        if name == "connections":
            return {"ok": True, "connections": store.connections()}
        if name == "ping":
            return {"ok": True}
        return {"ok": False, "error": "unknown command: %s" % name}
    except (ValueError, AttributeError, TypeError) as error:
        return {"ok": False, "error": str(error)}


# Body sources: a length and a way to stream any byte span of it.
class BytesSource:
    def __init__(self, data):
        self.data = data
        self.length = len(data)

    def chunks(self, start, end):
        for at in range(start, end, CHUNK):
            yield self.data[at:min(end, at + CHUNK)]


class GeneratedSource:
    def __init__(self, length):
        self.length = length

    def chunks(self, start, end):
        at = start
        while at < end:
            n = min(CHUNK, end - at)
            first = at % PATTERN_PERIOD
            yield _PATTERN[first:first + n]
            at += n


class EndlessSource:
    """Generated bytes that never end: there is no length to announce."""
    length = None

    def chunks(self, start, end):
        at = start
        while True:
            first = at % PATTERN_PERIOD
            yield _PATTERN[first:first + CHUNK]
            at += CHUNK


class FileSource:
    def __init__(self, path):
        self.path = path
        self.length = os.path.getsize(path)

    def chunks(self, start, end):
        with open(self.path, "rb") as f:
            f.seek(start)
            left = end - start
            while left > 0:
                data = f.read(min(CHUNK, left))
                if not data:
                    return
                left -= len(data)
                yield data


def gzip_of_zeros(length):
    """A gzip member of `length` zero bytes, made at once whatever the length.

    After a full flush the compressor starts afresh, so every further block
    of zeros compresses to the same bytes: one is made and repeated.
    """
    block = 1 << 20
    compressor = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
    repeated = compressor.compress(bytes(block)) + compressor.flush(zlib.Z_FULL_FLUSH)
    whole, rest = divmod(length, block)
    tail = compressor.compress(bytes(rest)) + compressor.flush(zlib.Z_FINISH)
    crc = 0
    for _ in range(whole):
        crc = zlib.crc32(bytes(block), crc)
    crc = zlib.crc32(bytes(rest), crc)
    header = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff"
    trailer = crc.to_bytes(4, "little") + (length & 0xFFFFFFFF).to_bytes(4, "little")
    return header + repeated * whole + tail + trailer


def parse_range(header, length):
    """(start, end) for one byte range, "unsatisfiable", or None to ignore it."""
    if not header:
        return None
    unit, _, byte_range = header.partition("=")
    if unit.strip().lower() != "bytes" or "," in byte_range:
        return None
    first, dash, last = byte_range.strip().partition("-")
    if not dash:
        return None
    try:
        if first == "":
            count = int(last)
            if count <= 0 or length == 0:
                return "unsatisfiable"
            return (max(0, length - count), length)
        start = int(first)
        end = int(last) + 1 if last else length
    except ValueError:
        return None
    if last and end <= start:
        return None  # "5-3" is not a range at all, so the whole body goes
    if start >= length:
        return "unsatisfiable"
    return (start, min(end, length))


def accepts_encoding(header, encoding):
    for token in (header or "").split(","):
        name, _, params = token.strip().partition(";")
        name = name.strip().lower()
        if name in (encoding, "*"):
            quality = params.strip()
            if quality.startswith("q="):
                try:
                    return float(quality[2:]) > 0
                except ValueError:
                    return False
            return True
    return False


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TarvoTestServer/1"

    def setup(self):
        # The TLS handshake runs here, on the connection's own thread, so a
        # client that never finishes it blocks nobody else.
        if isinstance(self.request, ssl.SSLSocket):
            self.request.do_handshake()
        super().setup()
        with self.server.counter_lock:
            self.server.connections += 1
            self.connection_id = self.server.connections
        self.server.store.connection_opened(self.connection_id, self.request)

    def finish(self):
        try:
            super().finish()
        finally:
            self.server.store.connection_closed(self.connection_id)

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("test_server: %s\n" % (fmt % args))

    def do_GET(self):
        self.dispatch()

    do_HEAD = do_POST = do_PUT = do_DELETE = do_OPTIONS = do_PATCH = do_GET

    def dispatch(self):
        try:
            self.answer_request()
        except (ConnectionError, ssl.SSLError, socket.timeout, OSError):
            self.close_connection = True

    def read_request_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            return self.read_chunked_body()
        length = self.headers.get("Content-Length")
        if not length:
            return b""
        try:
            return self.rfile.read(max(0, int(length)))
        except ValueError:
            return b""

    # A chunked request body past this is cut and its connection closed,
    # so that a client that never ends its body cannot fill the memory.
    CHUNKED_BODY_LIMIT = 1 << 20

    def read_chunked_body(self):
        data = b""
        while True:
            size_line = self.rfile.readline(1024)
            try:
                size = int(size_line.split(b";")[0].strip(), 16)
            except ValueError:
                self.close_connection = True
                return data
            if size == 0:
                while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                    pass  # trailers
                return data
            if len(data) + size > self.CHUNKED_BODY_LIMIT:
                self.close_connection = True
                return data
            data += self.rfile.read(size)
            self.rfile.readline(1024)  # the chunk's line end

    def answer_request(self):
        parts = urlsplit(self.path)
        raw_path = parts.path or "/"
        path = unquote(raw_path)
        body = self.read_request_body()
        if path.startswith(CONTROL_PREFIX):
            self.control(path[len(CONTROL_PREFIX):], body)
            return
        self.server.store.log({
            "method": self.command,
            "path": raw_path,
            "query": parts.query,
            "version": self.request_version,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("utf-8", "replace"),
            "time": time.time(),
            "connection": self.connection_id,
            "client_port": self.client_address[1],
        })
        route = self.server.store.find(path)
        if route is None:
            route = {"path": path, "file": True} if self.server.root else {"path": path, "status": 404, "body": "not found\n"}
        self.answer(route, path)

    def control(self, name, body):
        store = self.server.store
        result = None
        if name == "requests" and self.command == "GET":
            result = store.logged()
        elif name == "requests" and self.command == "DELETE":
            store.clear_requests()
            result = {"ok": True}
        elif name == "connections" and self.command == "GET":
            result = store.connections()
        elif name == "routes" and self.command == "GET":
            result = store.all_routes()
        elif name == "routes" and self.command == "DELETE":
            store.clear_routes()
            result = {"ok": True}
        elif name == "routes" and self.command == "POST":
            try:
                store.add_routes(routes_from_json(json.loads(body.decode("utf-8"))))
                result = {"ok": True}
            except (ValueError, UnicodeDecodeError) as error:
                self.send_simple(400, json.dumps({"ok": False, "error": str(error)}))
                return
        if result is None:
            self.send_simple(404, json.dumps({"ok": False, "error": "unknown control request"}))
            return
        self.send_simple(200, json.dumps(result))

    def send_simple(self, status, text):
        data = text.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def file_for(self, route, path):
        """The file under --root that the route serves, or None."""
        root = self.server.root
        if not root:
            return None
        name = route["file"] if isinstance(route["file"], str) else path
        full = os.path.realpath(os.path.join(root, name.lstrip("/")))
        if os.path.commonpath([full, root]) != root or not os.path.isfile(full):
            return None
        return full

    def answer(self, route, path):
        if self.server.store.take_busy(route):
            self.answer_busy(route)
            return
        if route.get("hangup"):
            self.hang_up()
            return
        stall_ms = route.get("stall_ms", 0)
        stall_after = route.get("stall_after", -1)
        if stall_ms and stall_after < 0 and "stall_after_percent" not in route:
            self.stall(stall_ms)
            return
        if route.get("delay_ms", 0) > 0:
            time.sleep(route["delay_ms"] / 1000.0)

        status = route.get("status", 200)
        content_type = route.get("content_type")
        ranges = False
        if "file" in route and route["file"] is not False:
            full = self.file_for(route, path)
            if full is None:
                self.send_simple(404, json.dumps({"error": "no such file", "path": path}))
                return
            source = FileSource(full)
            ranges = route.get("ranges", True)
            content_type = content_type or mimetypes.guess_type(full)[0] or "application/octet-stream"
        elif "generate" in route:
            source = GeneratedSource(route["generate"])
            ranges = route.get("ranges", True)
            content_type = content_type or "application/octet-stream"
        elif "body_base64" in route:
            source = BytesSource(base64.b64decode(route["body_base64"]))
        elif "gzip_zeros" in route:
            source = BytesSource(gzip_of_zeros(route["gzip_zeros"]))
        elif route.get("endless"):
            source = EndlessSource()
            content_type = content_type or "application/octet-stream"
        else:
            source = BytesSource(route.get("body", "").encode("utf-8"))
        ranges = ranges and status == 200

        chunked = route.get("chunked", False)
        # Without a length a body ends with its last chunk or, unchunked, with
        # the connection; either way the client cannot ask for a range of it.
        unsized = chunked or source.length is None
        ranges = ranges and not unsized

        encoding = route.get("encoding", "")
        if source.length is None:
            encoding = ""
        elif "gzip_zeros" in route:
            encoding = "gzip"  # encoded already; sent whatever the client asked
        elif encoding and (route.get("force_encoding")
                           or accepts_encoding(self.headers.get("Accept-Encoding"), encoding)):
            data = b"".join(source.chunks(0, source.length))
            data = gzip.compress(data, mtime=0) if encoding == "gzip" else zlib.compress(data)
            source = BytesSource(data)
            ranges = False  # a range of the encoded form would be of no use to anyone
        else:
            encoding = ""

        start, end = 0, source.length
        content_range = None
        if ranges:
            wanted = parse_range(self.headers.get("Range"), source.length)
            if wanted == "unsatisfiable":
                status = 416
                start = end = 0
                content_range = "bytes */%d" % source.length
            elif wanted is not None:
                status = 206
                start, end = wanted
                content_range = "bytes %d-%d/%d" % (start, end - 1, source.length)

        if "reason" in route:
            self.send_response(status, route["reason"])
        else:
            self.send_response(status)
        headers = route.get("headers", {})
        pairs = list(headers.items()) if isinstance(headers, dict) else [tuple(p) for p in headers]
        given = {str(name).lower() for name, _ in pairs}
        for name, value in pairs:
            self.send_header(str(name), str(value))
        if content_type and "content-type" not in given:
            self.send_header("Content-Type", content_type)
        if "content-length" not in given and not unsized:
            self.send_header("Content-Length", str(end - start))
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif unsized:
            self.close_connection = True
            self.send_header("Connection", "close")
        if ranges:
            self.send_header("Accept-Ranges", "bytes")
        if content_range:
            self.send_header("Content-Range", content_range)
        if encoding:
            self.send_header("Content-Encoding", encoding)
        for line in route.get("raw_headers", []):
            self._headers_buffer.append(("%s\r\n" % line).encode("latin-1", "strict"))
        self.end_headers()
        if self.command == "HEAD":
            return

        cut = route.get("drop_after", -1)
        cut_is_stall = False
        if stall_ms and stall_after >= 0:
            cut, cut_is_stall = stall_after, True
        elif stall_ms and "stall_after_percent" in route and end is not None:
            # Of each answer, so every range a client asks for stops part-way.
            cut, cut_is_stall = (end - start) * route["stall_after_percent"] // 100, True
        rate = route.get("rate", 0)
        if start == 0 and route.get("start_rate", 0) > 0:
            rate = route["start_rate"]  # the one slow answer among fast ones
        if (isinstance(source, FileSource) and cut < 0 and rate == 0 and not chunked):
            # Plain file spans go through sendfile, so large loopback
            # downloads measure the client rather than this script.
            if end > start:
                with open(source.path, "rb") as f:
                    self.connection.sendfile(f, start, end - start)
            return
        self.send_body(source.chunks(start, end), rate, cut, chunked)
        if cut < 0 and chunked:
            self.wfile.write(b"0\r\n\r\n")
        if cut >= 0:
            if cut_is_stall:
                self.stall(stall_ms)
            else:
                self.hang_up()

    def send_body(self, chunks, rate, cut, chunked=False):
        """Writes the body, paced to rate bytes/s; stops after cut bytes if cut >= 0.

        Chunked, each piece written goes out as one chunk.
        """
        step = CHUNK if rate == 0 else max(1, min(CHUNK, rate // 20))
        sent = 0
        began = time.monotonic()
        for chunk in chunks:
            for at in range(0, len(chunk), step):
                piece = chunk[at:at + step]
                if 0 <= cut < sent + len(piece):
                    piece = piece[:cut - sent]
                if rate:
                    # Wait until this piece is due, so that n bytes never
                    # arrive before n / rate seconds have passed.
                    ahead = (sent + len(piece)) / rate - (time.monotonic() - began)
                    if ahead > 0:
                        time.sleep(ahead)
                if piece:
                    if chunked:
                        self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                    else:
                        self.wfile.write(piece)
                    sent += len(piece)
                if 0 <= cut <= sent:
                    return

    def answer_busy(self, route):
        data = b"busy\n"
        self.send_response(route.get("busy_status", 503))
        if "retry_after" in route:
            self.send_header("Retry-After", route["retry_after"])
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def hang_up(self):
        self.close_connection = True
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def stall(self, ms):
        try:
            self.wfile.flush()
        except OSError:
            pass
        self.server.stopping.wait(ms / 1000.0)
        self.hang_up()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def server_bind(self):
        # HTTPServer.server_bind looks the host name up, which can wait on a
        # resolver; the tests only ever use the address.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if isinstance(error, (ConnectionError, ssl.SSLError, socket.timeout, OSError)):
            return  # a client that went away or refused our certificate
        super().handle_error(request, client_address)


def make_server(host, port, store, root=None, verbose=False):
    """A listening server over the store; serve_forever() runs it."""
    server = Server((host, port), Handler)
    server.store = store
    server.root = os.path.realpath(root) if root else None
    server.verbose = verbose
    server.stopping = threading.Event()
    server.counter_lock = threading.Lock()
    server.connections = 0
    return server


def serve(server):
    """Runs the server until SIGTERM or Ctrl-C, then ends the process."""
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="Local HTTP(S) test server (see README.md).")
    parser.add_argument("--host", default="127.0.0.1", help="address to bind (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=0, help="port to bind (default 0: a free one)")
    parser.add_argument("--root", help="folder whose files are served by path")
    parser.add_argument("--routes", help="JSON file of routes to start with")
    parser.add_argument("--tls-cert", help="PEM certificate (chain) for HTTPS")
    parser.add_argument("--tls-key", help="PEM private key for HTTPS")
    parser.add_argument("--port-file", help="also write the port to this file")
    parser.add_argument("--log-file", help="append each request as a JSON line to this file")
    parser.add_argument("--control-stdin", action="store_true",
                        help="read JSON commands from stdin, answer on stdout, exit when stdin closes")
    parser.add_argument("--verbose", action="store_true", help="print one line per request on stderr")
    args = parser.parse_args()
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")

    store = Store(args.log_file)
    if args.routes:
        with open(args.routes, encoding="utf-8") as f:
            store.add_routes(routes_from_json(json.load(f)))

    server = make_server(args.host, args.port, store, args.root, args.verbose)
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True,
                                            do_handshake_on_connect=False)

    port = server.server_address[1]
    if args.port_file:
        # Written whole under another name first, so a reader never sees half.
        partial = args.port_file + ".partial"
        with open(partial, "w") as f:
            f.write("%d\n" % port)
        os.replace(partial, args.port_file)
    sys.stdout.write("%d\n" % port)
    sys.stdout.flush()

    if args.control_stdin:
        def read_commands():
            for line in sys.stdin:
                if line.strip():
                    sys.stdout.write(json.dumps(command(store, line)) + "\n")
                    sys.stdout.flush()
            os._exit(0)
        threading.Thread(target=read_commands, daemon=True).start()
    serve(server)


if __name__ == "__main__":
    main()
