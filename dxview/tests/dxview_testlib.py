"""Shared helpers of dxview's tests: a dxview server on an ephemeral
loopback port, started and stopped by the test, and plain HTTP requests."""

import http.client
import json
import os
import re
import socket
import subprocess
import threading
import time
import urllib.parse

SKIP = 77


class Server:
    """dxview --root ROOT --port 0 ...; stop() ends it (also on exit of a with)."""

    def __init__(self, dxview, module, root, *extra, env=None):
        env = dict(os.environ, DXFILTER_MODULE=module, **(env or {}))
        self.proc = subprocess.Popen([dxview, "--root", root, "--port", "0", *extra],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        line = self.proc.stdout.readline().decode()
        m = re.search(r"http://([0-9.]+):(\d+)/", line)
        if not m:
            self.proc.kill()
            raise RuntimeError("dxview did not start: %r %r" % (line, self.proc.stderr.read()))
        # The address printed (the one a browser is sent to), and where to
        # connect: a bind to every address is reached on loopback.
        self.address = m.group(1)
        self.connect_to = "127.0.0.1" if self.address == "0.0.0.0" else self.address
        self.port = int(m.group(2))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.stdout.closed:
            return
        self.stop()

    def alive(self):
        return self.proc.poll() is None

    def stop(self):
        """Ends the server with SIGTERM; raises unless it ended cleanly (status
        0: it stops on the signal, and a sanitizer's report would change it)."""
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)
        err = self.proc.stderr.read().decode(errors="replace")
        for f in (self.proc.stdout, self.proc.stderr):
            f.close()
        if self.proc.returncode != 0:
            raise AssertionError("dxview ended with status %s:\n%s" % (self.proc.returncode, err[-4000:]))
        return self.proc.returncode

    def request(self, method, target, headers=None, timeout=60):
        """(status, headers dict, body bytes) for a raw request target."""
        c = http.client.HTTPConnection(self.connect_to, self.port, timeout=timeout)
        try:
            c.putrequest(method, target, skip_host=True, skip_accept_encoding=True)
            h = {"Host": "%s:%d" % (self.address, self.port)}
            h.update(headers or {})
            for k, v in h.items():
                c.putheader(k, v)
            c.endheaders()
            r = c.getresponse()
            return r.status, {k.lower(): v for k, v in r.getheaders()}, r.read()
        finally:
            c.close()

    def get(self, path, **params):
        target = path + ("?" + urllib.parse.urlencode(params, doseq=True) if params else "")
        return self.request("GET", target)

    def json(self, path, **params):
        status, _, body = self.get(path, **params)
        if status != 200:
            raise AssertionError("%s %s: %d %s" % (path, params, status, body[:200]))
        return json.loads(body)

    def ready(self, path, tries=2000, **params):
        """Asks again while the answer is pending (the index is not there yet)."""
        for _ in range(tries):
            r = self.json(path, **params)
            if not r.get("pending"):
                return r
            time.sleep(0.01)
        raise AssertionError("still pending: %s %s" % (path, params))


def html_paragraphs(html):
    """The <p> elements of a dxconv HTML page, one string each with its line end."""
    body = html.split('<div class="page">\n', 1)[1].rsplit("</div>\n</body>", 1)[0]
    return [p + "</p>\n" for p in body.split("</p>\n") if p]


class Stallers:
    """Connections that hold a server without using it: `slow` clients that
    send a request head one header line (with `bytewise`, one byte) every
    `every` seconds and never end it, and `unread` downloads of `download`
    (a request target) whose answers are never read.  The slow clients come
    from the loopback addresses `sources` in turn (the server's own address
    when None); the downloads from the server's.  close() drops them all
    (also on exit of a with)."""

    def __init__(self, server, slow=50, every=3.0, unread=0, download=None, sources=None,
                 bytewise=False):
        self.every = every
        self.slow, self.unread = [], []
        self.gone = {}
        self.stop = threading.Event()
        host = "%s:%d" % (server.address, server.port)
        head = b"GET /api/library HTTP/1.1\r\nHost: " + host.encode() + b"\r\n"
        self.bytewise = bytewise
        self.began = time.monotonic()
        for i in range(slow):
            source = (sources[i % len(sources)], 0) if sources else None
            s = socket.create_connection((server.connect_to, server.port), timeout=10,
                                         source_address=source)
            s.sendall(head[:1] if bytewise else head)
            self.slow.append(s)
        # What a byte-wise client sends next: the rest of its head, then a
        # header that never ends.
        self.rest = head[1:] + b"X-Drip: "
        for i in range(unread):
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            s.connect((server.connect_to, server.port))
            s.sendall(("GET %s HTTP/1.1\r\nHost: %s\r\n\r\n" % (download, host)).encode())
            self.unread.append(s)
        self.dripper = threading.Thread(target=self._drip, daemon=True)
        self.dripper.start()

    def _drip(self):
        n = 0
        while not self.stop.wait(self.every):
            n += 1
            if self.bytewise:
                data = self.rest[n - 1:n] or b"x"
            else:
                data = b"X-Drip-%d: x\r\n" % n
            for s in self.slow:
                try:
                    s.sendall(data)
                except OSError:
                    pass  # the server dropped it

    def dropped(self):
        """How many of the slow clients the server has let go: answered (an
        error for the unfinished request) or closed.  self.gone holds, for
        each one let go, the seconds from the start to when it was seen."""
        for i, s in enumerate(self.slow):
            if i in self.gone:
                continue
            s.setblocking(False)
            try:
                data = s.recv(65536)
                if data == b"" or data.startswith(b"HTTP/"):
                    self.gone[i] = time.monotonic() - self.began
            except BlockingIOError:
                pass
            except OSError:
                self.gone[i] = time.monotonic() - self.began
            finally:
                s.setblocking(True)
        return len(self.gone)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.stop.set()
        self.dripper.join()
        for s in self.slow + self.unread:
            s.close()
