#!/usr/bin/env python3
"""Every writer of dxconv on one generated typical document: throughput as a
ratio to `--to text`, peak memory, each beside its target or bound; and the
decoder against the module limit from dxfilter_bench's results.

    writers.py --build DIR [--size BYTES] [--gen 30|31] [--runs N]
               [--decode-results JSON] [--scratch DIR]

The document is made by DIR/bin/dxbench_gen (kind typical, seed 5). Each
format is converted with `dxconv -q --to FORMAT -o FILE` into the scratch
folder (/dev/shm by default, so that writes cost no disk), RUNS times, the
formats taking turns so that a change of load on the machine falls on all of
them; the best wall time counts. The peak resident size is the child's own
(wait4). A figure short of its target or over its bound is marked "below
target" or "over bound"; speed is reported, never judged: the exit status is
0 whatever the figures are, and not 0 only when a conversion fails.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import summarize  # noqa: E402

# (name, dxconv options, lowest throughput aimed at as a ratio to text).
WRITERS = [
    ("text", ["--to", "text"], None),
    ("layout", ["--to", "text", "--layout"], None),
    ("html", ["--to", "html"], 0.6),
    ("rtf", ["--to", "rtf"], 0.6),
    ("docx", ["--to", "docx"], 0.3),
    ("odt", ["--to", "odt"], 0.3),
    ("pdf", ["--to", "pdf"], 0.2),
    ("markdown", ["--to", "markdown"], None),
    ("gfm", ["--to", "gfm"], None),
    ("pandoc", ["--to", "pandoc"], None),
    ("trace", ["--to", "trace"], None),
]
# What a writer may hold whatever the document's size, in MiB. The streaming
# writers: a few MiB over a run on a tiny document (the streams test's
# bound). The paged and packaged ones hold a page, a paragraph in pieces, the
# parts being deflated on the pool: 32 MiB in all (the office test's bound).
STREAM_SLACK_MIB = 12
PACKAGED_BOUND_MIB = 32
PACKAGED = {"docx", "odt", "pdf"}


def run(argv):
    """(wall seconds, cpu seconds, peak resident KiB) of one run of argv."""
    start = time.perf_counter()
    p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    p.returncode = os.waitstatus_to_exitcode(status)
    p.stderr.close()
    if p.returncode != 0:
        raise RuntimeError("%s: exit %d: %s" % (" ".join(argv), p.returncode,
                                                err.decode(errors="replace").strip()))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main():
    ap = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    ap.add_argument("--build", required=True)
    ap.add_argument("--size", type=int, default=20_000_000)
    ap.add_argument("--gen", default="31", choices=["30", "31"])
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--decode-results")
    ap.add_argument("--scratch")
    args = ap.parse_args()

    dxconv = os.path.join(args.build, "bin", "dxconv")
    gen_tool = os.path.join(args.build, "bin", "dxbench_gen")
    for tool in (dxconv, gen_tool):
        if not os.access(tool, os.X_OK):
            print("writers: skipped, %s is not built" % tool)
            return 0
    scratch = args.scratch
    if scratch is None and os.access("/dev/shm", os.W_OK):
        scratch = "/dev/shm"
    with tempfile.TemporaryDirectory(prefix="dxconv-writers.", dir=scratch) as tmp:
        doc = os.path.join(tmp, "typical.dx")
        subprocess.run([gen_tool, "--kind", "typical", "--gen", args.gen, "--size", str(args.size),
                        "--seed", "5", "-o", doc], check=True)
        size = os.path.getsize(doc)
        tiny = os.path.join(tmp, "tiny.dx")
        subprocess.run([gen_tool, "--kind", "typical", "--gen", args.gen, "--size", "2000",
                        "-o", tiny], check=True)
        out = os.path.join(tmp, "out")
        base = min(run([dxconv, "-q", "-o", out, tiny])[2] for _ in range(3))

        best = {}
        out_bytes = {}
        for _ in range(args.runs):
            for name, options, _target in WRITERS:
                figures = run([dxconv, "-q", *options, "-o", out, doc])
                out_bytes[name] = os.path.getsize(out)
                os.unlink(out)
                was = best.get(name)
                best[name] = figures if was is None else (min(was[0], figures[0]),
                                                          min(was[1], figures[1]),
                                                          max(was[2], figures[2]))

    text_wall = best["text"][0]
    print("dxconv's writers on one typical document, generation %s: %d bytes "
          "(best of %d runs; MB = 10^6 bytes of document)" % (args.gen, size, args.runs))
    print("  ratio = throughput over that of --to text (wall time); cpu = user + system seconds,")
    print("  all threads; peak = the process's peak resident size (a tiny document: %.1f MiB)"
          % (base / 1024))
    print()
    rows = []
    for name, _options, target in WRITERS:
        wall, cpu, peak = best[name]
        ratio = text_wall / wall
        bound = PACKAGED_BOUND_MIB if name in PACKAGED else base / 1024 + STREAM_SLACK_MIB
        rows.append((name, "%d" % out_bytes[name], "%.3f" % wall, "%.3f" % cpu,
                     "%.0f" % (size / wall / 1e6), "%.3f" % ratio,
                     summarize.verdict(ratio, target, ">="), "%.1f" % (peak / 1024),
                     "<= %.1f %s" % (bound, "met" if peak / 1024 <= bound else "over bound")))
    summarize.table(("writer", "out bytes", "wall s", "cpu s", "MB/s", "ratio", "target",
                     "peak MiB", "bound MiB"), rows)

    print()
    if args.decode_results and os.path.exists(args.decode_results):
        print("The decoder against the module limit (c), the largest document of each kind "
              "(dxfilter_bench)")
        summarize.table(("gen", "kind", "size", "dec/(c)", "target"),
                        [(gen, kind, "%gMB" % mb, "%.2f" % ratio, summarize.verdict(ratio, target, ">="))
                         for gen, kind, mb, ratio, target in
                         summarize.decode_limit_ratios(args.decode_results)])
    else:
        print("The decoder against the module limit: no dxfilter_bench results given")
    return 0


if __name__ == "__main__":
    sys.exit(main())
