"""Throughput and peak memory of the ways to convert a tree of small DX
documents: dxconv -j 1, dxconv with a job per core, python3 -m dxfilter.bulk
on local clusters of 1, 2 and 4 worker processes, and dxfilter.convert()
called in a loop, against dxconv's own time per document.

    PYTHONPATH=BUILD/python /usr/bin/python3 python/bench/bulk_bench.py \\
        --dxconv BUILD/bin/dxconv --dxwrite tools/dxwrite.py [--documents 10000]

Peak memory is the largest sum of the resident sizes of the command and all
its descendant processes, sampled every 20 ms.
"""

import argparse
import importlib.machinery
import multiprocessing
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading
import types
import time

KINDS = ("plain", "typical", "control")


def _write(task):
    import dxwrite
    path, kind, size, seed, gen = task
    with open(path, "wb") as f:
        f.write(dxwrite.generate(kind, size, seed=seed, gen=gen))


def make_tree(root, n, dxwrite_path):
    loader = importlib.machinery.SourceFileLoader("dxwrite", dxwrite_path)
    module = types.ModuleType(loader.name)
    loader.exec_module(module)
    sys.modules["dxwrite"] = module
    tasks = []
    for i in range(n):
        folder = os.path.join(root, "box-%03d" % (i % 100))
        os.makedirs(folder, exist_ok=True)
        tasks.append((os.path.join(folder, "doc-%05d.dx" % i), KINDS[i % 3],
                      500 + (i * 37) % 2500, i, 30 if i % 2 else 31))
    with multiprocessing.get_context("fork").Pool(min(8, os.cpu_count() or 1)) as pool:
        pool.map(_write, tasks, chunksize=100)


def _rss_of_tree(pid):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    tree, frontier = {pid}, [pid]
    while frontier:
        p = frontier.pop()
        for child, parent in parents.items():
            if parent == p and child not in tree:
                tree.add(child)
                frontier.append(child)
    total = 0
    for p in tree:
        try:
            with open("/proc/%d/status" % p) as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


def measure(cmd, env=None):
    """(seconds, peak bytes of the process tree) of a command."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    peak = [0]

    def sample():
        while proc.poll() is None:
            peak[0] = max(peak[0], _rss_of_tree(proc.pid))
            time.sleep(0.02)

    t = threading.Thread(target=sample)
    t.start()
    _, err = proc.communicate()
    seconds = time.perf_counter() - start
    t.join()
    if proc.returncode not in (0,):
        raise SystemExit("%s failed: %s" % (cmd, err.decode()))
    return seconds, peak[0]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dxconv", required=True)
    p.add_argument("--dxwrite", required=True)
    p.add_argument("--documents", type=int, default=10000)
    p.add_argument("--work", help="folder to work in (default: a temporary one)")
    a = p.parse_args()
    work = a.work or tempfile.mkdtemp(prefix="dxbench-")
    src = os.path.join(work, "src")
    if not os.path.isdir(src):
        make_tree(src, a.documents, a.dxwrite)
    n = sum(len(files) for _, _, files in os.walk(src))
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(src) for f in fs)
    print("%d documents, %.1f MB" % (n, size / 1e6))
    cores = os.cpu_count() or 1

    def fresh(name):
        out = os.path.join(work, name)
        shutil.rmtree(out, ignore_errors=True)
        return out

    rows = []
    for jobs in (1, cores):
        s, m = measure([a.dxconv, "-q", "-j", str(jobs), "-r", src, "-o", fresh("dxconv")])
        rows.append(("dxconv -j %d" % jobs, s, m))
    one = os.path.join(work, "one")
    os.makedirs(one, exist_ok=True)
    shutil.copy(os.path.join(src, "box-000", "doc-00000.dx"), one)
    for workers in (1, 2, 4):
        s, m = measure([sys.executable, "-m", "dxfilter.bulk", "-q", "--workers", str(workers),
                        src, fresh("bulk")])
        s1, _ = measure([sys.executable, "-m", "dxfilter.bulk", "-q", "--workers",
                         str(workers), one, fresh("bulk-one")])
        rows.append(("dxfilter.bulk --workers %d" % workers, s, m, s1))
    for row in rows:
        name, s, m = row[:3]
        extra = "  (start-up and one document: %.2f s; %d docs/s without it)" % (
            row[3], n / (s - row[3])) if len(row) > 3 else ""
        print("%-28s %8.0f docs/s  %6.2f s  peak %6.1f MB%s" % (name, n / s, s, m / 1e6, extra))

    # The Python call against dxconv's own time per document.
    import dxfilter
    paths = sorted(os.path.join(d, f) for d, _, fs in os.walk(src) for f in fs)
    for p in paths[:200]:
        dxfilter.convert(p)  # warm the page cache and the module
    start = time.perf_counter()
    for p in paths:
        dxfilter.convert(p)
    py = (time.perf_counter() - start) / len(paths)
    start = time.perf_counter()
    for p in paths:
        with open(p, "rb") as f:
            dxfilter.convert(data=f.read())
    py_bytes = (time.perf_counter() - start) / len(paths)
    out = fresh("py-write")
    os.makedirs(out)
    start = time.perf_counter()
    for i, p in enumerate(paths):
        # The host library's convert-one-file helper, as the bulk job's
        # workers call it (the output streams into its file).
        dxfilter._dxfilter.convert_job(p, os.path.join(out, "%d.txt" % i))
    py_write = (time.perf_counter() - start) / len(paths)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024

    # Each program's own time per document, from its report (the
    # conversion with its output written; bulk's also hashes both files).
    import json
    import statistics

    def per_document(cmd, report):
        if os.path.exists(report):
            os.unlink(report)
        subprocess.run(cmd + ["--report", report], check=True, stderr=subprocess.DEVNULL)
        with open(report) as f:
            ms = [e["milliseconds"] for e in map(json.loads, f) if "summary" not in e]
        return statistics.mean(ms) * 1e3, statistics.median(ms) * 1e3

    dx_mean, dx_median = per_document([a.dxconv, "-q", "-j", "1", "-r", src, "-o",
                                       fresh("dxconv")], os.path.join(work, "dxconv.jsonl"))
    bk_mean, bk_median = per_document([sys.executable, "-m", "dxfilter.bulk", "-q", "--workers",
                                       "1", src, fresh("bulk")], os.path.join(work, "bulk.jsonl"))
    print("per document, us:           mean  median")
    print("  dxconv -j 1 (report)    %7.1f %7.1f" % (dx_mean, dx_median))
    print("  dxfilter.bulk (report)  %7.1f %7.1f  (with SHA-256 of input and output)" %
          (bk_mean, bk_median))
    print("  dxfilter.convert(path)  %7.1f          (returns the text, writes nothing)" % (py * 1e6))
    print("  dxfilter.convert(bytes) %7.1f" % (py_bytes * 1e6))
    print("  convert + atomic write  %7.1f          (what dxconv does per document)" %
          (py_write * 1e6))
    print("peak memory of this process (every Python loop above): %.1f MB" % (peak / 1e6))


if __name__ == "__main__":
    main()
