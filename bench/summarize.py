#!/usr/bin/env python3
"""Prints the benchmark table from dxfilter_bench's JSON output.

    summarize.py RESULTS.json

For every document (generation, kind, size): decode throughput, the three
baselines, the ratios decode / (a), decode / (b) and decode / (c) with the
target of the last, and the cost of stopping at every paragraph as the time
of such a pass over the time of a whole pass, with its target; then how flat
the decode throughput stays across sizes, and the checkpoint costs. A figure
short of its target is marked "below target". Speed is reported, never
judged: the exit status is 0 whatever the figures are.
"""
import json
import re
import sys

# Lowest ratio decode / (c) aimed at, by kind, in both generations.
DECODE_TARGETS = {"plain": 0.95, "typical": 0.85, "control": 0.6}
# Highest time of a pass that stops at every paragraph over a whole pass.
STOPS_TARGETS = {"typical": 1.15, "rulers": 1.5, "far_ruler": 1.8}
KINDS = ["plain", "typical", "control", "rulers", "far_ruler"]

DOC_RE = re.compile(r"^(decode|decode_stops|baseline_loop|baseline_stream|baseline_lib)/(\d+)/(\w+)/([\d.]+)MB$")


def pick(benchmarks):
    """One entry per name: the median of repetitions when there are some."""
    by_name = {}
    for b in benchmarks:
        name = b.get("run_name", b["name"])
        kind = b.get("aggregate_name", "")
        if b.get("run_type") == "aggregate" and kind != "median":
            continue
        rank = 2 if kind == "median" else 1
        if name not in by_name or rank > by_name[name][0]:
            by_name[name] = (rank, b)
    return {n: b for n, (_, b) in by_name.items()}


def document_figures(results):
    """{(gen, kind, size in MB): {benchmark: MB/s}} of the per-document benchmarks."""
    docs = {}
    for name, b in results.items():
        m = DOC_RE.match(name)
        if m:
            what, gen, kind, size = m.groups()
            docs.setdefault((gen, kind, float(size)), {})[what] = b["bytes_per_second"] / 1e6
    return docs


def decode_limit_ratios(path):
    """The ratio decode / (c) of the largest document of every generation and
    kind that has a target, from the JSON output at `path`:
    [(gen, kind, size in MB, ratio, target)]."""
    with open(path) as f:
        docs = document_figures(pick(json.load(f).get("benchmarks", [])))
    largest = {}
    for (gen, kind, size), d in docs.items():
        if kind in DECODE_TARGETS and d.get("decode") and d.get("baseline_lib"):
            if size >= largest.get((gen, kind), (-1, None))[0]:
                largest[(gen, kind)] = (size, d["decode"] / d["baseline_lib"])
    order = lambda k: (k[0], KINDS.index(k[1]))  # noqa: E731
    return [(gen, kind, size, ratio, DECODE_TARGETS[kind])
            for (gen, kind), (size, ratio) in sorted(largest.items(), key=lambda i: order(i[0]))]


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1]) as f:
        data = json.load(f)
    results = pick(data.get("benchmarks", []))
    docs = document_figures(results)

    ctx = data.get("context", {})
    print("dxfilter decode benchmark  (%s, %s CPUs at %s MHz; MB = 10^6 bytes of document)"
          % (ctx.get("date", "?"), ctx.get("num_cpus", "?"), ctx.get("mhz_per_cpu", "?")))
    print("  (a) = loop over the document's bytes in memory, one indirect no-op SoChar call per byte")
    print("  (b) = the stream alone: vxgetc over the same host file to the end")
    print("  (c) = the loop of (a) in a shared library calling SoChar in the executable: the true limit")
    print("  stops = a viewer's way: SoBreak answers 1, checkpoint taken at every paragraph end;")
    print("          stops/whole = time of that pass over the time of one whole pass")
    print()
    head = ("gen", "kind", "size", "decode MB/s", "stops MB/s", "(a) MB/s", "(b) MB/s", "(c) MB/s",
            "dec/(a)", "dec/(b)", "dec/(c)", "target", "stops/whole", "target")
    rows = []
    order = lambda k: (k[0], KINDS.index(k[1]) if k[1] in KINDS else 9, k[2])  # noqa: E731
    for (gen, kind, size) in sorted(docs, key=order):
        d = docs[(gen, kind, size)]
        dec, stops = d.get("decode"), d.get("decode_stops")
        a, bs, c = d.get("baseline_loop"), d.get("baseline_stream"), d.get("baseline_lib")
        ra = dec / a if dec and a else None
        rb = dec / bs if dec and bs else None
        rc = dec / c if dec and c else None
        rs = dec / stops if dec and stops else None
        rows.append((gen, kind, "%gMB" % size, fmt(dec), fmt(stops), fmt(a), fmt(bs), fmt(c),
                     fmt(ra, "%.2f"), fmt(rb, "%.2f"), fmt(rc, "%.2f"),
                     verdict(rc, DECODE_TARGETS.get(kind), ">="),
                     fmt(rs, "%.2fx"), verdict(rs, STOPS_TARGETS.get(kind), "<=")))
    table(head, rows)

    print()
    print("Flatness: decode MB/s from the smallest to the largest document")
    flat = []
    for gen in sorted({k[0] for k in docs}):
        for kind in KINDS:
            sizes = sorted(s for (g, k, s) in docs if g == gen and k == kind and "decode" in docs[(g, k, s)])
            if len(sizes) < 2:
                continue
            lo, hi = docs[(gen, kind, sizes[0])]["decode"], docs[(gen, kind, sizes[-1])]["decode"]
            flat.append((gen, kind, "%gMB .. %gMB" % (sizes[0], sizes[-1]), fmt(lo), fmt(hi),
                         "%.2f" % (hi / lo)))
    if flat:
        table(("gen", "kind", "sizes", "smallest", "largest", "largest/smallest"), flat)
    else:
        print("  (one size only)")

    cps = [(n, b) for n, b in results.items() if n.startswith("checkpoint_")]
    if cps:
        print()
        print("Checkpoints, per call (restore = VwSetData + VwStreamSeek + the next read call up to one")
        print("paragraph end, which re-sends the ruler)")
        rows = []
        for name, b in sorted(cps):
            ns = b["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
            rows.append((name, "%.0f ns" % ns))
        table(("benchmark", "time"), rows)
    return 0


def verdict(value, target, sense):
    """The target and whether the figure reaches it ("met" or "below target")."""
    if target is None or value is None:
        return ""
    reached = value >= target if sense == ">=" else value <= target
    return "%s %.2f %s" % (sense, target, "met" if reached else "below target")


def fmt(v, pattern="%.0f"):
    return "-" if v is None else pattern % v


def table(head, rows):
    widths = [max(len(str(r[i])) for r in [head] + rows) for i in range(len(head))]
    line = lambda r: "  ".join(str(c).rjust(w) if i > 1 else str(c).ljust(w)  # noqa: E731
                               for i, (c, w) in enumerate(zip(r, widths)))
    print(line(head))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
