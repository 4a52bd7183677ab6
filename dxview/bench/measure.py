#!/usr/bin/env python3
"""dxview's figures (a benchmark: reported, never asserted).

  measure.py --build BUILD [--dir /tmp/dxview-bench] [--sizes 1M,100M,1G] [--repeat 5]

For generated documents of each size (tools/dxwrite.py --generate typical,
written to --dir, never into the source tree):
  - time to the first page: a fresh server, one request for page 0 (the
    document is opened by that request);
  - once the index is complete: the first page again and a jump to the last
    page, each a fresh reading from the nearest checkpoint;
  - the time the index took to build, against dxconv --to text (and html)
    reading the same document;
and the server's memory with ten large documents open, each indexed and
read at its first and last page.  Times are medians of --repeat runs."""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests"))
from dxview_testlib import Server  # noqa: E402

DXWRITE = os.path.join(HERE, "..", "..", "tools", "dxwrite.py")


def parse_size(s):
    mult = {"K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
    return int(s[:-1]) * mult[s[-1]] if s[-1] in mult else int(s)


def timed(fn):
    t = time.perf_counter()
    r = fn()
    return time.perf_counter() - t, r


def wait_complete(s, name, limit=3600):
    end = time.time() + limit
    while time.time() < end:
        ix = s.json("/api/doc", doc=name)["index"]
        if ix["complete"]:
            return ix
        time.sleep(0.05)
    raise RuntimeError("index of %s not complete" % name)


def rss_kb(pid):
    out = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            k, _, v = line.partition(":")
            if k in ("VmRSS", "VmHWM"):
                out[k] = int(v.split()[0])
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--build", required=True)
    p.add_argument("--dir", default="/tmp/dxview-bench")
    p.add_argument("--sizes", default="1M,100M,1G")
    p.add_argument("--repeat", type=int, default=5)
    p.add_argument("--memory-docs", type=int, default=10)
    a = p.parse_args()
    dxview = os.path.join(a.build, "bin", "dxview")
    dxconv = os.path.join(a.build, "bin", "dxconv")
    module = os.path.join(a.build, "lib", "libdxfilter.so")
    os.makedirs(a.dir, exist_ok=True)

    docs = {}
    for label in a.sizes.split(","):
        name = "typical-%s.dx" % label
        path = os.path.join(a.dir, name)
        if not os.path.exists(path) or os.path.getsize(path) < parse_size(label) * 0.9:
            subprocess.run([sys.executable, DXWRITE, "--generate", "typical", "--gen", "31",
                            "--size", label, "--seed", "16", "-o", path], check=True)
        docs[label] = name
        subprocess.run(["cat", path], stdout=subprocess.DEVNULL, check=True)  # in the page cache

    rows = []
    for label, name in docs.items():
        path = os.path.join(a.dir, name)
        first = []
        for _ in range(a.repeat):
            with Server(dxview, module, a.dir) as s:
                t, r = timed(lambda: s.json("/api/page", doc=name, page=0))
                assert r["paragraphs"], r
                first.append(t)
        with Server(dxview, module, a.dir) as s:
            s.json("/api/page", doc=name, page=0)
            ix = wait_complete(s, name)
            warm_first = [timed(lambda: s.json("/api/page", doc=name, page=0))[0] for _ in range(a.repeat)]
            last = []
            for _ in range(a.repeat):
                t, r = timed(lambda: s.json("/api/page", doc=name, page="last"))
                assert r["end"] and not r["pending"], r
                last.append(t)
        conv = {}
        for fmt in ("text", "html"):
            ts = []
            for _ in range(max(1, min(a.repeat, 3))):
                t, _ = timed(lambda: subprocess.run([dxconv, "--module", module, "-q", "--to", fmt, path],
                                                    stdout=subprocess.DEVNULL, check=True))
                ts.append(t)
            conv[fmt] = statistics.median(ts)
        rows.append((label, os.path.getsize(path), statistics.median(first), statistics.median(warm_first),
                     statistics.median(last), ix["buildSeconds"], conv["text"], conv["html"], ix["pages"],
                     ix["checkpoints"], ix["distance"], ix["bytes"]))

    print("\n%-6s %12s %10s %10s %10s %9s %9s %9s %8s %8s %9s %9s" % (
        "size", "bytes", "first ms", "first* ms", "last* ms", "index s", "text s", "html s",
        "pages", "chkpts", "distance", "idx bytes"))
    for r in rows:
        print("%-6s %12d %10.2f %10.2f %10.2f %9.3f %9.3f %9.3f %8d %8d %9d %9d" % (
            r[0], r[1], r[2] * 1e3, r[3] * 1e3, r[4] * 1e3, r[5], r[6], r[7], r[8], r[9], r[10], r[11]))
    print("(* once the index is complete)")
    small, big = rows[0], rows[-1]
    print("first page %s / %s: %.2f" % (big[0], small[0], big[2] / small[2]))
    for r in rows:
        print("%s: last page / first page (index built): %.2f; / cold first page: %.2f; "
              "index / dxconv text: %.2f; index / dxconv html: %.2f" % (
                  r[0], r[4] / r[3], r[4] / r[2], r[5] / r[6], r[5] / r[7]))

    # Memory with ten large documents open.
    biggest = docs[list(docs)[-1]]
    mem_dir = os.path.join(a.dir, "ten")
    os.makedirs(mem_dir, exist_ok=True)
    names = []
    for i in range(a.memory_docs):
        n = "copy-%02d.dx" % i
        target = os.path.join(mem_dir, n)
        source = os.path.join(a.dir, biggest)
        if os.path.exists(target) and not os.path.samefile(target, source):
            os.remove(target)
        if not os.path.exists(target):
            os.link(source, target)
        names.append(n)
    with Server(dxview, module, mem_dir) as s:
        base = rss_kb(s.proc.pid)
        for n in names:
            s.json("/api/page", doc=n, page=0)
        for n in names:
            wait_complete(s, n)
            s.ready("/api/page", doc=n, page="last")
        status = s.json("/api/status")
        after = rss_kb(s.proc.pid)
    print("\nmemory: %d documents of %d bytes open and indexed: RSS %.1f MB (peak %.1f MB; %.1f MB at start), "
          "indexes %.2f MB" % (status["documents"], os.path.getsize(os.path.join(a.dir, biggest)),
                               after["VmRSS"] / 1024, after["VmHWM"] / 1024, base["VmRSS"] / 1024,
                               status["indexBytes"] / 1e6))


if __name__ == "__main__":
    main()
