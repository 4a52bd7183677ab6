#!/usr/bin/env python3
"""The server never falls over: every document of the fuzz corpus, cut
short and garbled copies of the samples, and random bytes are opened and
read through every route with random parameters, and random request
targets are sent; afterwards the server still answers and has not ended.
Bounded: a fixed number of requests, each with a timeout."""

import argparse
import glob
import os
import random
import shutil
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dxview_testlib import Server  # noqa: E402

ROUTES = ["/api/doc", "/api/info", "/api/range", "/api/page", "/api/locate", "/api/find",
          "/api/download", "/api/library", "/api/status", "/", "/app.js", "/writer.css"]
PARAMS = ["doc", "from", "count", "page", "percent", "q", "dir", "format"]


def make_root(samples, fuzz):
    root = tempfile.mkdtemp(prefix="dxview-fuzz-")
    rng = random.Random(1987)
    names = []
    for i, path in enumerate(sorted(glob.glob(os.path.join(fuzz, "seeds", "*", "*")) +
                                    glob.glob(os.path.join(fuzz, "regress", "*", "*")))):
        if os.path.isfile(path):
            name = "seed-%03d.dx" % i
            shutil.copy(path, os.path.join(root, name))
            names.append(name)
    for path in sorted(glob.glob(os.path.join(samples, "*.dx"))):
        data = open(path, "rb").read()
        base = os.path.basename(path)[:-3]
        variants = {
            "cut": data[:rng.randrange(119, len(data))],
            "header": data[:118],
            "garbled": bytes(b if rng.random() > 0.05 else rng.randrange(256) for b in data),
            "noends": data.replace(b"|J", b"xx"),
        }
        for kind, body in variants.items():
            name = "%s-%s.dx" % (base, kind)
            with open(os.path.join(root, name), "wb") as f:
                f.write(body)
            names.append(name)
    for i in range(8):
        name = "random-%d.dx" % i
        with open(os.path.join(root, name), "wb") as f:
            f.write(bytes([0x74 if i % 2 else 0x31]) + bytes(117) +
                    bytes(rng.randrange(256) for _ in range(rng.randrange(0, 20000))))
        names.append(name)
    return root, names


def random_value(rng, names):
    choice = rng.randrange(8)
    if choice == 0:
        return rng.choice(names)
    if choice == 1:
        return str(rng.choice([0, 1, 2, 7, 499, 500, 501, 2**31, 2**32 - 1, 2**32, 2**64]))
    if choice == 2:
        return rng.choice(["last", "next", "prev", "text", "html", "rtf", "trace", "layout", "50", "100", "-0"])
    if choice == 3:
        return "".join(chr(rng.randrange(1, 0x250)) for _ in range(rng.randrange(0, 40)))
    if choice == 4:
        return rng.choice(["..", "../..", "/", "//", "%00", "a/../../b", "\\..\\"]) + rng.choice(names)
    if choice == 5:
        return "x" * rng.randrange(0, 5000)
    return str(rng.random() * 200 - 50)


def random_target(rng, names):
    route = rng.choice(ROUTES)
    params = {}
    for k in rng.sample(PARAMS, rng.randrange(0, len(PARAMS))):
        params[k] = random_value(rng, names)
    if rng.random() < 0.7:
        params["doc"] = rng.choice(names)
    target = route + "?" + urllib.parse.urlencode(params)
    if rng.random() < 0.1:  # raw bytes in the target
        target = route + "?" + "".join(rng.choice("%&=?/.;+#azAZ09%2e%00%ff") for _ in range(rng.randrange(1, 60)))
    return target


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dxview", required=True)
    p.add_argument("--module", required=True)
    p.add_argument("--samples", required=True)
    p.add_argument("--fuzz", required=True, help="the fuzz/ directory (seeds, regress)")
    p.add_argument("--requests", type=int, default=1500)
    p.add_argument("--seed", type=int, default=16, help="of the random requests (a longer "
                   "campaign runs several)")
    a = p.parse_args()
    root, names = make_root(a.samples, a.fuzz)
    rng = random.Random(a.seed)
    bad = []
    try:
        with Server(a.dxview, a.module, root, "--index-distance", "512", "--max-docs", "6",
                    "--cache-mb", "1") as s:
            # Every document through every reading route once.
            for name in names:
                for route, extra in (("/api/doc", {}), ("/api/range", {"count": "500"}),
                                     ("/api/page", {"page": "last"}), ("/api/locate", {"percent": "50"}),
                                     ("/api/find", {"q": "e", "dir": "prev", "from": "99999"}),
                                     ("/api/download", {"format": "trace"})):
                    status, _, _ = s.get(route, doc=name, **extra)
                    if status >= 500:
                        bad.append((route, name, status))
            for _ in range(a.requests):
                target = random_target(rng, names)
                try:
                    status, _, _ = s.request(rng.choice(["GET", "GET", "GET", "HEAD", "POST"]), target)
                except Exception as e:  # a refused connection means the server is gone
                    if not s.alive():
                        raise AssertionError("the server ended at %r: %s" % (target, e))
                    continue
                if status >= 500:
                    bad.append((target, status))
                if not s.alive():
                    raise AssertionError("the server ended at %r" % target)
            status, _, _ = s.get("/api/status")
            assert status == 200 and s.alive(), "the server does not answer any more"
    finally:
        shutil.rmtree(root)
    if bad:
        print("server errors:", bad[:20])
        return 1
    print("fuzz: %d documents, %d random requests (seed %d): the server stayed up"
          % (len(names), a.requests, a.seed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
