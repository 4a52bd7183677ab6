#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fz and runs each for a while
# with the seed corpus and the DX dictionary:
#
#   fuzz/run.sh [SECONDS]          (default 60 seconds per target)
#   fuzz/run.sh --build-only       build the targets and make the corpus, run
#                                  nothing (a caller can then run the three
#                                  targets side by side, one core each)
#
# Environment:
#   FUZZ_JOBS=N        worker processes per target (libFuzzer -fork=N; default 1)
#   FUZZ_TARGETS="fuzz_document fuzz_stream fuzz_framing"   which targets to run
#   FUZZ_BUILD_DIR     the build directory (default build-fz)
#   FUZZ_NO_BUILD=1    run what --build-only built, without building again
#                      (for runs side by side in one build directory)
#   FUZZ_CORPUS        the corpus directory (default $FUZZ_BUILD_DIR/corpus);
#                      made by fuzz/make_corpus.sh when it does not exist
#
# Prints the executions of every target.  Exits non-zero when a target
# crashes, leaks, times out or runs out of memory; the input is kept in
# $FUZZ_BUILD_DIR/artifacts/<target>/ and belongs in fuzz/regress/ once fixed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
build_only=0
if [ "${1:-}" = "--build-only" ]; then
  build_only=1
  shift
fi
secs="${1:-60}"
case "$secs" in
  ''|*[!0-9]*) echo "usage: fuzz/run.sh [--build-only] [SECONDS]" >&2; exit 2 ;;
esac
build="${FUZZ_BUILD_DIR:-$root/build-fz}"
jobs="${FUZZ_JOBS:-1}"
targets="${FUZZ_TARGETS:-fuzz_document fuzz_stream fuzz_framing}"
corpus="${FUZZ_CORPUS:-$build/corpus}"

if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
  if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DDXFILTER_BUILD_FUZZ=ON -DDXFILTER_BUILD_TESTS=OFF -DDXFILTER_BUILD_DXCONV=OFF \
      -DDXFILTER_BUILD_BENCH=OFF >/dev/null
  fi
  # shellcheck disable=SC2086
  cmake --build "$build" --target $targets -j "$(nproc 2>/dev/null || echo 2)"
fi

[ -d "$corpus/document" ] || "$here/make_corpus.sh" "$corpus"

if [ "$build_only" = 1 ]; then
  for t in $targets; do
    for d in "$build/bin" "$build/fuzz"; do
      [ -x "$d/$t" ] && { echo "built $d/$t"; break; }
    done
  done
  echo "corpus in $corpus"
  exit 0
fi

binary() {
  for d in "$build/bin" "$build/fuzz"; do
    [ -x "$d/$1" ] && { echo "$d/$1"; return; }
  done
  echo "fuzz/run.sh: $1 was not built" >&2
  exit 1
}

status=0
for t in $targets; do
  case "$t" in
    fuzz_document) sub=document; max_len=8192 ;;
    fuzz_stream) sub=stream; max_len=8192 ;;
    fuzz_framing) sub=framing; max_len=8192 ;;
    *) echo "fuzz/run.sh: unknown target $t" >&2; exit 2 ;;
  esac
  bin="$(binary "$t")"
  art="$build/artifacts/$t"
  mkdir -p "$art" "$corpus/$sub"
  before=$(find "$art" -type f | wc -l)
  log="$build/$t.log"
  fork=()
  [ "$jobs" -gt 1 ] && fork=(-fork="$jobs")
  echo "=== $t: ${secs}s, ${jobs} worker(s), corpus $corpus/$sub"
  # New inputs go into the first directory; the committed seeds and kept
  # reproducers are read only.
  dirs=("$corpus/$sub")
  for d in "$here/seeds/$sub" "$here/regress/$sub"; do [ -d "$d" ] && dirs+=("$d"); done
  set +e
  "$bin" "${fork[@]}" -max_total_time="$secs" -dict="$here/dx.dict" -max_len="$max_len" \
    -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$art/" \
    "${dirs[@]}" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{s+=$2} END {print s+0}')
  if [ "$execs" = 0 ]; then
    execs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  fi
  after=$(find "$art" -type f | wc -l)
  echo "$t: ${execs:-0} executions in ${secs}s (exit $rc)"
  if [ "$rc" -ne 0 ] || [ "$after" -gt "$before" ]; then
    echo "$t: FAILED; last lines of $log:"
    tail -40 "$log"
    status=1
  fi
done
exit $status
