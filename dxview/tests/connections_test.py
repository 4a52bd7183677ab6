#!/usr/bin/env python3
"""dxview under clients that hold connections without using them: many slow
clients and downloads that are never read leave every other request
answered, a client silent past the read deadline is dropped, and one client
address has a bounded number of connections in use."""

import argparse
import http.client
import os
import subprocess
import sys
import tempfile
import shutil
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dxview_testlib import Server, Stallers  # noqa: E402

ARGS = None
READ_DEADLINE = 3  # seconds: connections.h
PER_ADDRESS = 32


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


class Connections(unittest.TestCase):
    def test_stalled_clients_hold_up_no_one(self):
        with Server(ARGS.dxview, ARGS.module, ROOT) as s:
            # Slow clients that keep within the read deadline, and downloads
            # whose answers are never read.
            with Stallers(s, slow=50, every=READ_DEADLINE / 2, unread=16,
                          download="/api/download?doc=big.dx&format=text"):
                time.sleep(READ_DEADLINE)
                for _ in range(5):
                    status, _, body = s.request("GET", "/api/status", timeout=1)
                    self.assertEqual(status, 200)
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

    def test_connections_per_address_are_bounded(self):
        with Server(ARGS.dxview, ARGS.module, ROOT) as s:
            def connect():
                c = http.client.HTTPConnection(s.connect_to, s.port, timeout=10)
                c.request("GET", "/api/status", headers={"Host": "127.0.0.1:%d" % s.port})
                r = c.getresponse()
                r.read()
                return c, r.status

            held = [connect() for _ in range(PER_ADDRESS)]
            self.assertEqual([st for _, st in held], [200] * PER_ADDRESS)
            # Each held connection goes on being served (keep-alive).
            c, _ = held[0]
            c.request("GET", "/api/status", headers={"Host": "127.0.0.1:%d" % s.port})
            r = c.getresponse()
            r.read()
            self.assertEqual(r.status, 200)
            extra, status = connect()
            self.assertEqual(status, 503)
            extra.close()
            held.pop()[0].close()
            # The server sees the close at its next read of that connection.
            deadline = time.monotonic() + 5
            while True:
                c, status = connect()
                c.close()
                if status == 200 or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            self.assertEqual(status, 200)
            for c, _ in held:
                c.close()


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
