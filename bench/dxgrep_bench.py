#!/usr/bin/env python3
"""dxgrep against the pipelines a user would otherwise write, and the
index's build and queries, over a generated archive (not a timed test:
figures are printed against their targets, never asserted).

    bench/dxgrep_bench.py --build build [--documents 10000] [--size 10000] [--work DIR]

The archive: DOCUMENTS documents of about SIZE bytes, half "typical" (rulers,
attributes, a tab on every line), half "plain" (long paragraphs), both
generations, in 100 folders; one in a hundred is a letter that names
"Okonkwo", the word searched for (--word).  The generated text draws on a
vocabulary of 150 words, so every one of them is in nearly every document.  Measured, each the best of --repeat runs:

- dxgrep -c WORD over the archive (all cores);
- the pipeline: dxconv -q -r --to text -o TXT/ ARCHIVE, then rg -c WORD TXT/;
- the limit: rg -c WORD over the text converted beforehand;
- dxgrep --index: build time and the index's size against the archive's;
- dxgrep --in -m 20 for --queries words, phrases and prefixes of the
  vocabulary (each in about a fifth of all paragraphs) and for queries of the
  rare name: the 50th and 95th percentile of each kind, the program's start
  included.

Targets: dxgrep faster than the pipeline and within 2x of rg over ready
text; p95 of every kind of query under 50 ms; the index under half the
archive's size.
"""

import argparse
import importlib.machinery
import os
import random
import shutil
import statistics
import subprocess
import sys
import time
import types
from concurrent.futures import ProcessPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))


def load_dxwrite():
    loader = importlib.machinery.SourceFileLoader(
        "dxwrite", os.path.join(HERE, "..", "tools", "dxwrite.py"))
    m = types.ModuleType(loader.name)
    loader.exec_module(m)
    return m


RARE = "Okonkwo"  # the name one document in a hundred mentions


def make_one(job):
    path, kind, size, seed, gen = job
    dx = load_dxwrite()
    if kind == "rare":
        rng = random.Random(seed)
        paras, total = [], 0
        while total < size:
            p = " ".join(rng.choice(dx.WORDS) for _ in range(rng.randint(20, 120))) + "."
            paras.append(p)
            total += len(p) + 4
        paras[len(paras) // 2] += " Signed for %s Engineering." % RARE
        doc = dx.write_document("\n".join(paras) + "\n", gen=gen)
    else:
        doc = dx.generate(kind, size, seed=seed, gen=gen)
    with open(path, "wb") as f:
        f.write(doc)


def make_archive(root, n, size):
    jobs = []
    for i in range(n):
        folder = os.path.join(root, "f%02d" % (i % 100))
        os.makedirs(folder, exist_ok=True)
        kind = "rare" if i % 100 == 7 else "typical" if i % 2 == 0 else "plain"
        jobs.append((os.path.join(folder, "doc%05d.dx" % i), kind, size, i, 30 if i % 4 < 2 else 31))
    with ProcessPoolExecutor() as ex:
        list(ex.map(make_one, jobs, chunksize=64))


def du(path):
    total = 0
    for d, _, files in os.walk(path):
        for f in files:
            total += os.path.getsize(os.path.join(d, f))
    return total


def timed(argv, repeat=1, **kw):
    best = None
    for _ in range(repeat):
        t = time.perf_counter()
        r = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)
        e = time.perf_counter() - t
        if r.returncode not in (0, 1):
            sys.exit("failed: %s: %s" % (" ".join(argv), r.stderr.decode()[-500:]))
        best = e if best is None else min(best, e)
    return best


def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100 * (len(v) - 1))))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--documents", type=int, default=10000)
    ap.add_argument("--size", type=int, default=10000)
    ap.add_argument("--work", default="/tmp/dxgrep-bench")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--queries", type=int, default=40)
    ap.add_argument("--word", default=RARE)
    ap.add_argument("--queries-only", action="store_true",
                    help="only the queries, on the index a run before left in --work")
    a = ap.parse_args()
    dxgrep = os.path.join(a.build, "bin", "dxgrep")
    dxconv = os.path.join(a.build, "bin", "dxconv")
    rg = shutil.which("rg")
    if not rg:
        sys.exit("rg (Debian ripgrep) is needed for the comparison")
    archive = os.path.join(a.work, "archive")
    if not os.path.isdir(archive):
        print("making %d documents of %d bytes in %s ..." % (a.documents, a.size, archive))
        make_archive(archive, a.documents, a.size)
    corpus = du(archive)
    print("archive: %d documents, %.1f MB" % (a.documents, corpus / 1e6))

    db = os.path.join(a.work, "index.db")
    if not a.queries_only:
        t_dxgrep = timed([dxgrep, "-c", a.word, archive], a.repeat)
        t_common = timed([dxgrep, "-c", "warehouse", archive], a.repeat)
        text = os.path.join(a.work, "text")

        def pipeline():
            shutil.rmtree(text, ignore_errors=True)
            t = timed([dxconv, "-q", "-r", "--to", "text", "-o", text + "/", archive])
            return t + timed([rg, "-c", a.word, text])
        t_pipe = min(pipeline() for _ in range(a.repeat))
        t_rg = timed([rg, "-c", a.word, text], a.repeat)

        for f in (db, db + "-wal", db + "-shm"):
            if os.path.exists(f):
                os.remove(f)
        t_index = timed([dxgrep, "--index", db, archive])
        size = os.path.getsize(db)
        t_update = timed([dxgrep, "--index", db, archive])

    dx = load_dxwrite()
    rng = random.Random(7)
    words = [w for w in dx.WORDS if len(w) > 4]
    kinds = {
        "word": [rng.choice(words) for _ in range(a.queries)],
        "phrase": ['"%s %s"' % (rng.choice(dx.WORDS), rng.choice(words)) for _ in range(a.queries)],
        "prefix": [rng.choice(words)[:4] + "*" for _ in range(a.queries)],
        # What an archivist asks: a name few documents hold.
        "rare": [rng.choice([RARE, '"%s Engineering"' % RARE, RARE[:4] + "*",
                             "NEAR(signed %s, 3)" % RARE]) for _ in range(a.queries)],
    }
    latency = {}
    for kind, queries in kinds.items():
        times = [timed([dxgrep, "--in", db, "-m", "20", q]) * 1000 for q in queries]
        latency[kind] = (pct(times, 50), pct(times, 95))

    def mark(ok):
        return "" if ok else "   below target"
    if not a.queries_only:
        print()
        print("%-44s %10s" % ("", "seconds"))
        print("%-44s %10.3f" % ("dxgrep -c %s ARCHIVE" % a.word, t_dxgrep))
        print("%-44s %10.3f" % ("dxgrep -c warehouse (in nearly every file)", t_common))
        print("%-44s %10.3f%s" % ("dxconv -r --to text, then rg -c", t_pipe, mark(t_dxgrep < t_pipe)))
        print("%-44s %10.3f%s" % ("rg -c over ready text (limit)", t_rg, mark(t_dxgrep <= 2 * t_rg)))
        print("  dxgrep / pipeline %.2f (target < 1), dxgrep / rg %.2f (target <= 2)"
              % (t_dxgrep / t_pipe, t_dxgrep / t_rg))
        print("%-44s %10.3f" % ("dxgrep --index (build)", t_index))
        print("%-44s %10.3f" % ("dxgrep --index (nothing changed)", t_update))
        print("index: %.1f MB, %.2f of the archive (target < 0.5)%s"
              % (size / 1e6, size / corpus, mark(size < corpus / 2)))
    for kind, (p50, p95) in latency.items():
        print("query %-7s p50 %6.1f ms  p95 %6.1f ms (target < 50)%s" % (kind, p50, p95, mark(p95 < 50)))


if __name__ == "__main__":
    main()
