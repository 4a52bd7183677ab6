#!/usr/bin/env python3
"""dxview under clients that hold connections without using them: many slow
clients and downloads that are never read leave every other request
answered, a client silent past the read deadline or still sending its
request head at the head deadline is dropped, and one client address has a
bounded number of connections, counted from the accept."""

import argparse
import http.client
import os
import subprocess
import sys
import tempfile
import shutil
import socket
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dxview_testlib import Server, Stallers  # noqa: E402

ARGS = None
READ_DEADLINE = 3  # seconds: connections.h
HEAD_DEADLINE = 10
PER_ADDRESS = 32
# Loopback addresses of other clients than the one making normal requests.
OTHERS = ["127.0.1.%d" % i for i in range(1, 5)]


def setUpModule():
    global ROOT
    ROOT = tempfile.mkdtemp(prefix="dxview-conn-")
    # A document whose text is far more than the socket buffers hold, so
    # that a download never read stalls on its connection.
    subprocess.run([sys.executable, ARGS.dxwrite, "--generate", "typical", "--size", "16000000",
                    "--seed", "21", "-o", os.path.join(ROOT, "big.dx")], check=True,
                   stdout=subprocess.DEVNULL)


def tearDownModule():
    shutil.rmtree(ROOT)


def status_within_a_second(s):
    status, _, _ = s.request("GET", "/api/status", timeout=1)
    return status


def keep_alive(s):
    """A connection that has been answered once and is kept open."""
    c = http.client.HTTPConnection(s.connect_to, s.port, timeout=10)
    return c, ask(s, c)


def ask(s, c):
    c.request("GET", "/api/status", headers={"Host": "127.0.0.1:%d" % s.port})
    r = c.getresponse()
    r.read()
    return r.status


class Connections(unittest.TestCase):
    def test_stalled_clients_hold_up_no_one(self):
        with Server(ARGS.dxview, ARGS.module, ROOT) as s:
            # Slow clients that keep within the read deadline, from other
            # addresses (each within its bound, so each holds its thread),
            # and downloads whose answers are never read.
            with Stallers(s, slow=100, every=READ_DEADLINE / 2, unread=16,
                          download="/api/download?doc=big.dx&format=text", sources=OTHERS):
                time.sleep(READ_DEADLINE)
                for _ in range(5):
                    self.assertEqual(status_within_a_second(s), 200)
                    status, _, _ = s.request("GET", "/api/library", timeout=1)
                    self.assertEqual(status, 200)
                    time.sleep(0.2)
            self.assertTrue(s.alive())

    def test_a_client_silent_past_the_read_deadline_is_dropped(self):
        with Server(ARGS.dxview, ARGS.module, ROOT) as s:
            with Stallers(s, slow=20, every=60) as st:
                deadline = time.monotonic() + READ_DEADLINE + 5
                while st.dropped() < 20 and time.monotonic() < deadline:
                    time.sleep(0.25)
                self.assertEqual(st.dropped(), 20)

    def test_a_request_head_still_dripping_at_the_head_deadline_is_dropped(self):
        # A byte every 2 s keeps within the read deadline; the head as a
        # whole is cut at its own deadline, and others are answered meanwhile.
        with Server(ARGS.dxview, ARGS.module, ROOT) as s:
            with Stallers(s, slow=20, every=2, bytewise=True, sources=OTHERS) as st:
                end = time.monotonic() + HEAD_DEADLINE + 10
                while st.dropped() < 20 and time.monotonic() < end:
                    self.assertEqual(status_within_a_second(s), 200)
                    time.sleep(0.25)
                self.assertEqual(st.dropped(), 20)
                self.assertGreaterEqual(min(st.gone.values()), HEAD_DEADLINE - 0.5, sorted(st.gone.items()))

    def test_connections_per_address_are_bounded_from_the_accept(self):
        with Server(ARGS.dxview, ARGS.module, ROOT) as s:
            # Connections that never send a byte count for their address:
            # past the bound, the one waiting longest makes room.
            silent = [socket.create_connection((s.connect_to, s.port)) for _ in range(PER_ADDRESS)]
            time.sleep(0.5)
            fresh, status = keep_alive(s)
            self.assertEqual(status, 200)
            closed = [c for c in silent if closed_by_server(c)]
            self.assertEqual(closed, silent[:1])
            for c in silent:
                c.close()
            fresh.close()

    def test_kept_alive_connections_make_room_and_busy_ones_do_not(self):
        with Server(ARGS.dxview, ARGS.module, ROOT) as s:
            held = [keep_alive(s) for _ in range(PER_ADDRESS)]
            self.assertEqual([st for _, st in held], [200] * PER_ADDRESS)
            # Each held connection goes on being served (keep-alive).
            self.assertEqual(ask(s, held[0][0]), 200)
            # One more: the connection idle the longest (held[1]) is closed
            # for it, and the others go on.
            extra, status = keep_alive(s)
            self.assertEqual(status, 200)
            with self.assertRaises((http.client.HTTPException, OSError)):
                ask(s, held[1][0])
            self.assertEqual(ask(s, held[0][0]), 200)
            self.assertEqual(ask(s, held[2][0]), 200)
            for c, _ in held + [(extra, 0)]:
                c.close()

            # Downloads being answered do not make room: one more connection
            # gets 503 at once, without its request being waited for.
            downloads = []
            for _ in range(PER_ADDRESS):
                d = socket.socket()
                d.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
                d.connect((s.connect_to, s.port))
                d.sendall(b"GET /api/download?doc=big.dx&format=text HTTP/1.1\r\n"
                          b"Host: 127.0.0.1:%d\r\n\r\n" % s.port)
                downloads.append(d)
            for d in downloads:
                self.assertEqual(d.recv(12, socket.MSG_WAITALL), b"HTTP/1.1 200")
            refused = socket.create_connection((s.connect_to, s.port), timeout=5)
            answer = refused.makefile("rb").read()
            self.assertTrue(answer.startswith(b"HTTP/1.1 503 "), answer[:40])
            self.assertIn(b"\r\nRetry-After: 1\r\n", answer)
            refused.close()
            for d in downloads:
                d.close()
            # The server sees each close at its next write.
            deadline = time.monotonic() + 10
            while True:
                c, status = keep_alive(s)
                c.close()
                if status == 200 or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            self.assertEqual(status, 200)


def closed_by_server(sock):
    sock.setblocking(False)
    try:
        return sock.recv(1) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True
    finally:
        sock.setblocking(True)


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--dxview", required=True)
    p.add_argument("--module", required=True)
    p.add_argument("--dxwrite", required=True)
    ARGS, rest = p.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=1)


if __name__ == "__main__":
    main()
