#!/usr/bin/env bash
# Compares two filter modules on many documents: what a host observes of
# each (every routine call, every entry's result, the positions, the hash of
# every checkpoint) in three modes (one pass; a stop at every paragraph; a
# stop at every paragraph with each read call in a fresh instance resumed
# from a checkpoint) must be the same byte for byte.
#
#   tests/differential/compare_modules.sh OLD_MODULE NEW_MODULE [N]
#
# The documents: generated with tools/dxwrite.py, every kind (control, plain,
# typical), both generations, four sizes, N seeds each (default 3), with
# several record sizes and line lengths; the sample documents; every fuzz
# seed and kept fuzz reproducer.  The driver is $DX_DIFF_DRIVER, or
# bin/dx_diff_driver of the first build directory of the tree that has one.
# $DX_DIFF_FIRST_SEED (default 0) moves the seeds to FIRST..FIRST+N-1, so
# that one large comparison can run as several in parallel.  With
# $DX_DIFF_SHORT_READS set to 1 every host file's reads come up short at
# random (the driver's --short-reads), so that the edges of the module's
# buffer fall anywhere in the documents.  The traces of
# a document are kept only while they are compared, so a large N needs disk
# for the documents alone.
# Exit 0: no difference; 1: a difference (the first lines of each are shown);
# 2: a usage or setup error.
set -euo pipefail

usage() { echo "usage: $0 OLD_MODULE NEW_MODULE [N]" >&2; exit 2; }
[ $# -ge 2 ] && [ $# -le 3 ] || usage
old=$1 new=$2 seeds=${3:-3}
[[ $seeds =~ ^[1-9][0-9]*$ ]] || usage
first=${DX_DIFF_FIRST_SEED:-0}
[[ $first =~ ^[0-9]+$ ]] || usage
driver_opts=()
case ${DX_DIFF_SHORT_READS:-0} in
  0) ;;
  1) driver_opts=(--short-reads) ;;
  *) usage ;;
esac
for m in "$old" "$new"; do [ -f "$m" ] || { echo "$0: no module at $m" >&2; exit 2; }; done

root=$(cd "$(dirname "$0")/../.." && pwd)
python=${PYTHON:-/usr/bin/python3}
driver=${DX_DIFF_DRIVER:-}
if [ -z "$driver" ]; then
  for d in "$root"/build*/bin/dx_diff_driver; do
    if [ -x "$d" ]; then driver=$d; break; fi
  done
fi
[ -n "$driver" ] && [ -x "$driver" ] || { echo "$0: no dx_diff_driver (build it, or set DX_DIFF_DRIVER)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs" "$work/old" "$work/new"

# Generated documents.
count=0
for kind in control plain typical; do
  for gen in 30 31; do
    for size in 200 2100 9000 40000; do
      for ((seed = first; seed < first + seeds; ++seed)); do
        framing=()
        if [ "$gen" = 30 ]; then
          sizes=(256 7 1000 32767)
          framing=(--record-size "${sizes[$((seed % 4))]}")
        else
          lengths=(80 0 13 200)
          framing=(--line-length "${lengths[$((seed % 4))]}")
        fi
        out="$work/docs/gen-$kind-$gen-$size-$seed.dx"
        "$python" "$root/tools/dxwrite.py" --generate "$kind" --gen "$gen" --size "$size" \
          --seed "$seed" "${framing[@]}" -o "$out"
        count=$((count + 1))
      done
    done
  done
done

# The samples and the fuzz inputs, as they are.
for f in "$root"/samples/*.dx "$root"/fuzz/seeds/*/* "$root"/fuzz/regress/*/*; do
  [ -f "$f" ] || continue
  case $f in *.md) continue ;; esac
  name=$(echo "${f#"$root"/}" | tr '/' '_')
  cp "$f" "$work/docs/$name"
  count=$((count + 1))
done

differences=0
lines=0
for doc in "$work"/docs/*; do
  name=$(basename "$doc")
  # The same path for both, so that the lines naming it agree.
  "$driver" "${driver_opts[@]}" "$old" "$doc" > "$work/old/$name.trace" 2> "$work/old/$name.err" || echo "exit $?" >> "$work/old/$name.trace"
  "$driver" "${driver_opts[@]}" "$new" "$doc" > "$work/new/$name.trace" 2> "$work/new/$name.err" || echo "exit $?" >> "$work/new/$name.trace"
  lines=$((lines + $(wc -l < "$work/old/$name.trace")))
  if ! cmp -s "$work/old/$name.trace" "$work/new/$name.trace"; then
    differences=$((differences + 1))
    echo "DIFFERENCE in $name:"
    diff "$work/old/$name.trace" "$work/new/$name.trace" | head -20 || true
  else
    rm -f "$work/old/$name.trace" "$work/new/$name.trace" "$doc"
  fi
done

echo "compared $count documents x 3 modes ($lines trace lines per module): $differences documents differ"
[ "$differences" -eq 0 ]
