#!/usr/bin/env bash
# dxconv against iconv -f CP437 -t UTF-8 over the same text: a plain
# document is generated with the text it holds, dxconv converts it to each
# format (text, html, rtf by default) into a file, iconv turns the text into
# UTF-8, and the ratio of their throughputs over that text is printed (best
# of three runs each).  dxconv writes with -o into the scratch folder so
# that the figures are about the writers, not about how standard output is
# held; iconv writes to /dev/null.  Skips when dxconv or the generator is
# not built.
#
#   bench/dxconv_vs_iconv.sh [--size BYTES] [--gen 30|31] [--to FORMAT]...
#
# Environment: BUILD_DIR (default build-bench); DXCONV, a dxconv to use
# instead of the one built there; TMPDIR, the scratch folder (default
# /dev/shm when it exists, so that file writes cost no disk).
set -euo pipefail
cd "$(dirname "$0")/.."

size=100000000
gens=(30 31)
formats=()
while (($#)); do
  case "$1" in
    --size) size=$2; shift ;;
    --gen) gens=("$2"); shift ;;
    --to) formats+=("$2"); shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "dxconv_vs_iconv.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
((${#formats[@]})) || formats=(text html rtf)

build=${BUILD_DIR:-build-bench}
dxconv=${DXCONV:-$build/bin/dxconv}
gen_tool=$build/bin/dxbench_gen
if [ ! -x "$dxconv" ]; then
  echo "dxconv vs iconv: skipped, dxconv is not built ($dxconv)"
  exit 0
fi
if [ ! -x "$gen_tool" ] || ! command -v iconv >/dev/null; then
  echo "dxconv vs iconv: skipped, needs $gen_tool and iconv"
  exit 0
fi

scratch=${TMPDIR:-}
if [ -z "$scratch" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=/dev/shm
fi
tmp=$(mktemp -d "${scratch:-/tmp}/dxconv-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Best wall time of three runs of a command; its standard output goes to
# /dev/null.
best_of_three() {
  python3 - "$@" <<'PY'
import subprocess, sys, time
best = None
for _ in range(3):
    t = time.perf_counter()
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
    t = time.perf_counter() - t
    best = t if best is None or t < best else best
print("%.6f" % best)
PY
}

echo "dxconv against iconv -f CP437 -t UTF-8 over the same text (best of 3 runs; dxconv -o FILE in $tmp)"
printf '%-4s %-6s %12s %12s %10s %12s %12s %8s\n' gen format "text bytes" "out bytes" "dxconv s" "dxconv MB/s" "iconv MB/s" ratio
for gen in "${gens[@]}"; do
  doc=$tmp/plain-$gen.dx
  txt=$tmp/plain-$gen.txt
  "$gen_tool" --kind plain --gen "$gen" --size "$size" --seed 3 -o "$doc" --text "$txt"
  t_ic=$(best_of_three iconv -f CP437 -t UTF-8 "$txt")
  for fmt in "${formats[@]}"; do
    out=$tmp/out-$gen.$fmt
    t_dx=$(best_of_three "$dxconv" --to "$fmt" --quiet -o "$out" "$doc")
    python3 - "$gen" "$fmt" "$txt" "$out" "$t_dx" "$t_ic" <<'PY'
import os, sys
gen, fmt, txt, out = sys.argv[1:5]
t_dx, t_ic = float(sys.argv[5]), float(sys.argv[6])
n_txt, n_out = os.path.getsize(txt), os.path.getsize(out)
# Both programs turn the same text into UTF-8: compare throughput over it.
ratio = t_ic / t_dx if t_dx > 0 else float("nan")
print("%-4s %-6s %12d %12d %10.3f %12.0f %12.0f %8.2f" % (
    gen, fmt, n_txt, n_out, t_dx, n_txt / t_dx / 1e6, n_txt / t_ic / 1e6, ratio))
PY
    rm -f "$out"
  done
done
echo "ratio = iconv time / dxconv time over the same text (aimed at: text >= 1.0, html >= 0.5, rtf >= 0.5)"
