#!/usr/bin/env python3
"""Prints the benchmark table from dxfilter_bench's JSON output.

    summarize.py RESULTS.json

For every document (generation, kind, size): decode throughput, the two
baselines, and the ratios decode / (a) and decode / (b); then how flat the
decode throughput stays across sizes, and the checkpoint costs. Speed is
reported, never judged: the exit status is 0 whatever the figures are.
"""
import json
import re
import sys

# Lowest ratio decode / (a) aimed at, by generation and kind.
TARGETS = {("31", "plain"): 0.6, ("30", "plain"): 0.5,
           ("30", "typical"): 0.4, ("31", "typical"): 0.4}

DOC_RE = re.compile(r"^(decode|decode_stops|baseline_loop|baseline_stream)/(\d+)/(\w+)/([\d.]+)MB$")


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


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with open(argv[1]) as f:
        data = json.load(f)
    results = pick(data.get("benchmarks", []))

    docs = {}
    for name, b in results.items():
        m = DOC_RE.match(name)
        if m:
            what, gen, kind, size = m.groups()
            docs.setdefault((gen, kind, float(size)), {})[what] = b["bytes_per_second"] / 1e6

    ctx = data.get("context", {})
    print("dxfilter decode benchmark  (%s, %s CPUs at %s MHz; MB = 10^6 bytes of document)"
          % (ctx.get("date", "?"), ctx.get("num_cpus", "?"), ctx.get("mhz_per_cpu", "?")))
    print("  (a) = loop over the document's bytes in memory, one indirect no-op SoChar call per byte")
    print("  (b) = the stream alone: vxgetc over the same host file to the end")
    print("  stops = a viewer's way: SoBreak answers 1, checkpoint taken at every paragraph end")
    print()
    head = ("gen", "kind", "size", "decode MB/s", "stops MB/s", "(a) MB/s", "(b) MB/s",
            "dec/(a)", "dec/(b)", "target")
    rows = []
    for (gen, kind, size) in sorted(docs, key=lambda k: (k[0], ["plain", "typical", "control"].index(k[1])
                                                         if k[1] in ("plain", "typical", "control") else 9, k[2])):
        d = docs[(gen, kind, size)]
        dec, a, bs = d.get("decode"), d.get("baseline_loop"), d.get("baseline_stream")
        ra = dec / a if dec and a else None
        rb = dec / bs if dec and bs else None
        target = TARGETS.get((gen, kind))
        verdict = ""
        if target is not None and ra is not None:
            verdict = ">= %.1f %s" % (target, "met" if ra >= target else "MISSED")
        rows.append((gen, kind, "%gMB" % size, fmt(dec), fmt(d.get("decode_stops")), fmt(a), fmt(bs),
                     fmt(ra, "%.2f"), fmt(rb, "%.2f"), verdict))
    table(head, rows)

    print()
    print("Flatness: decode MB/s from the smallest to the largest document")
    flat = []
    for gen in sorted({k[0] for k in docs}):
        for kind in ("plain", "typical", "control"):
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
