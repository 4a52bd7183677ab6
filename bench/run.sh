#!/usr/bin/env bash
# Builds the benchmarks in Release, runs them and prints the table: decode
# throughput per generation, kind and size, the two baselines and the ratios,
# the flatness across sizes, the checkpoint costs, dxconv against iconv, and
# every writer's throughput as a ratio to text and its peak memory, beside
# the decoder's ratio to the module limit (writers.py).
#
#   bench/run.sh              documents of 1, 10 and 100 MB, 3 repetitions;
#                             the writers on a 20 MB document
#   bench/run.sh --quick      small documents, short runs (what CI runs); the
#                             writers on a 5 MB document
#   bench/run.sh -- ARGS...   ARGS go to dxfilter_bench (e.g. --dx_sizes=5
#                             --dx_kinds=plain --benchmark_filter=decode)
#
# Environment: BUILD_DIR (default build-bench), JOBS (default 4).  Speed is
# reported, never asserted: the script fails only when something does not
# build or run.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
extra=()
while (($#)); do
  case "$1" in
    --quick) quick=1 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done

build=${BUILD_DIR:-build-bench}
jobs=${JOBS:-4}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DDXFILTER_BUILD_TESTS=OFF \
      -DDXFILTER_BUILD_BENCH=ON >/dev/null
# Only what is run below: the benchmarks, the document generator, dxconv
# and the module.
cmake --build "$build" -j "$jobs" --target dxfilter_bench dxbench_gen dxconv dxfilter >/dev/null

bench="$build/bin/dxfilter_bench"
if [ ! -x "$bench" ]; then
  echo "run.sh: dxfilter_bench was not built (Google Benchmark not found: apt-get install libbenchmark-dev)"
  exit 0
fi

if ((quick)); then
  args=(--dx_sizes=0.25,1 --benchmark_min_time=0.05)
  e2e_size=2000000
  writers_size=5000000
else
  args=(--dx_sizes=1,10,100 --benchmark_min_time=0.5 --benchmark_repetitions=3
        --benchmark_report_aggregates_only=true)
  e2e_size=100000000
  writers_size=20000000
fi

out="$build/bench-results.json"
log="$build/bench-console.txt"
echo "running $bench ${args[*]} ${extra[*]}  (console output: $log)"
"$bench" "${args[@]}" "${extra[@]}" --benchmark_out="$out" --benchmark_out_format=json >"$log" 2>&1 \
  || { cat "$log"; exit 1; }
echo
python3 bench/summarize.py "$out"

echo
BUILD_DIR="$build" bench/dxconv_vs_iconv.sh --size "$e2e_size"

echo
python3 bench/writers.py --build "$build" --size "$writers_size" --decode-results "$out"
