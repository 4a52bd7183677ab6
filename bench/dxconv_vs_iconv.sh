#!/usr/bin/env bash
# dxconv --to text end to end against iconv -f CP437 -t UTF-8 over the same
# text: a plain document is generated with the text it holds, both programs
# run on it (best of three runs each, output to /dev/null), and the ratio of
# their throughputs over that text is printed.  Skips when dxconv or the
# generator is not built.
#
#   bench/dxconv_vs_iconv.sh [--size BYTES] [--gen 30|31]
#
# Environment: BUILD_DIR (default build-bench); DXCONV, a dxconv to use
# instead of the one built there.
set -euo pipefail
cd "$(dirname "$0")/.."

size=100000000
gens=(30 31)
while (($#)); do
  case "$1" in
    --size) size=$2; shift ;;
    --gen) gens=("$2"); shift ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) echo "dxconv_vs_iconv.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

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

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Best wall time of three runs of a command whose output goes to /dev/null.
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

echo "dxconv --to text against iconv -f CP437 -t UTF-8 over the same text (best of 3 runs)"
printf '%-4s %12s %12s %12s %14s %14s %10s\n' gen "doc bytes" "text bytes" "dxconv s" "dxconv MB/s" "iconv MB/s" ratio
for gen in "${gens[@]}"; do
  doc=$tmp/plain-$gen.dx
  txt=$tmp/plain-$gen.txt
  "$gen_tool" --kind plain --gen "$gen" --size "$size" --seed 3 -o "$doc" --text "$txt"
  t_dx=$(best_of_three "$dxconv" --to text --quiet "$doc")
  t_ic=$(best_of_three iconv -f CP437 -t UTF-8 "$txt")
  python3 - "$gen" "$doc" "$txt" "$t_dx" "$t_ic" <<'PY'
import os, sys
gen, doc, txt, t_dx, t_ic = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4]), float(sys.argv[5])
n_doc, n_txt = os.path.getsize(doc), os.path.getsize(txt)
# Both programs turn the same text into UTF-8: compare throughput over it.
ratio = t_ic / t_dx if t_dx > 0 else float("nan")
print("%-4s %12d %12d %12.3f %14.0f %14.0f %10.2f" % (
    gen, n_doc, n_txt, t_dx, n_txt / t_dx / 1e6, n_txt / t_ic / 1e6, ratio))
PY
done
echo "ratio = iconv time / dxconv time (throughput of dxconv relative to iconv over the same text; aimed at >= 0.5)"
