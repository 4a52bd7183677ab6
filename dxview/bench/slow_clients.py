#!/usr/bin/env python3
"""dxview under stalled clients (a benchmark: reported, never asserted).

  slow_clients.py --build BUILD [--slow 50] [--every 4] [--bytewise] [--addresses 1]
                  [--unread 16] [--hold 20] [--timeout 30]

Starts a server on a generated document (tools/dxwrite.py, in a temporary
folder), holds --slow clients that send one header line every --every
seconds (with --bytewise, one byte) and never end their request, from
--addresses loopback addresses in turn (127.0.0.1 for one, else 127.0.1.K),
and --unread downloads that are never read; then, for --hold seconds, asks for the library once a second on a
connection of its own and prints each answer's time (or "no answer" after
--timeout seconds), with the median and the worst."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from dxview_testlib import Server, Stallers  # noqa: E402

DXWRITE = os.path.join(HERE, "..", "..", "tools", "dxwrite.py")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--slow", type=int, default=50)
    p.add_argument("--every", type=float, default=4)
    p.add_argument("--bytewise", action="store_true")
    p.add_argument("--addresses", type=int, default=1)
    p.add_argument("--unread", type=int, default=16)
    p.add_argument("--hold", type=float, default=20)
    p.add_argument("--timeout", type=float, default=30)
    a = p.parse_args()
    root = tempfile.mkdtemp(prefix="dxview-slow-")
    try:
        subprocess.run([sys.executable, DXWRITE, "--generate", "typical", "--size", "20000000",
                        "-o", os.path.join(root, "big.dx")], check=True, stdout=subprocess.DEVNULL)
        with Server(os.path.join(a.build, "bin", "dxview"),
                    os.path.join(a.build, "lib", "libdxfilter.so"), root) as s:
            times = []
            sources = (["127.0.1.%d" % (k + 1) for k in range(a.addresses)]
                       if a.addresses > 1 else None)
            with Stallers(s, slow=a.slow, every=a.every, unread=a.unread,
                          download="/api/download?doc=big.dx&format=text", sources=sources,
                          bytewise=a.bytewise) as st:
                time.sleep(1)
                end = time.monotonic() + a.hold
                while time.monotonic() < end:
                    t0 = time.monotonic()
                    try:
                        status, _, _ = s.request("GET", "/api/library", timeout=a.timeout)
                        took = time.monotonic() - t0
                        times.append(took)
                        print("library: %d in %.3f s" % (status, took), flush=True)
                    except OSError as e:
                        times.append(float("inf"))
                        print("library: no answer after %.1f s (%s)" % (time.monotonic() - t0, e),
                              flush=True)
                    time.sleep(max(0.0, 1 - (time.monotonic() - t0)))
                dropped = st.dropped()
            print("%d slow clients (a %s every %g s, %d address(es); %d let go), %d unread "
                  "downloads: median %.3f s, worst %s" % (
                      a.slow, "byte" if a.bytewise else "line", a.every, a.addresses, dropped,
                      a.unread, statistics.median(times),
                      "%.3f s" % max(times) if max(times) != float("inf") else "no answer"))
    finally:
        shutil.rmtree(root)


if __name__ == "__main__":
    main()
