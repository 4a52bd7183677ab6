#!/usr/bin/env bash
# Installs the Debian packages the tests need when they are missing (as
# root, or through sudo: every group of scripts/packages.sh), builds
# everything and runs every test, one step after another, with one line per
# step (its time and a short summary).  A step's whole output goes to
# build-logs/STEP.log and its end is shown only when the step fails.  Every optional part is required here
# (DXFILTER_REQUIRE_ALL): a library missing fails the build step.
#
#   scripts/check.sh                      all of it
#   FUZZ_SECONDS=600 scripts/check.sh     longer fuzzing
#
# The steps:
#   packages         installs what is missing (or names it, without root)
#   build and test   g++ build; the whole suite: the module, dxconv with the
#                    readers of its formats (LibreOffice, python-docx, odfpy,
#                    poppler, Chromium), the Python package and its Dask job,
#                    dxview and its browser test
#   clang build      the tree again with clang, warnings as errors
#   sanitizers       the suite under ASan + UBSan + LSan (no packaging, no
#                    Python package: an instrumented extension needs the
#                    sanitizer run time preloaded into Python)
#   fuzzing          the three libFuzzer targets side by side
#   benchmark        a quick pass; speed is reported against its targets,
#                    never asserted
#   packaging        the install test of the g++ build, then install into a
#                    prefix, build hosts against it, build the .deb; as root
#                    also install, use, remove and purge it
# The sanitizer, fuzzing and clang steps run in the background from the
# start, beside the g++ build and suite (each suite's longest tests are a
# single process each: the machine has cores to spare meanwhile); the
# benchmark and packaging steps come after all of them, alone: the one
# measures, the other installs the package into the system.
# A step that this script expects and cannot find is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
logs="$root/build-logs"
mkdir -p "$logs"
failed=0

# One line per step: its name, ok or FAILED, its time and a short summary
# (SUMMARY: a function given the log).  A step's whole output goes to
# build-logs/NAME.log; a failed step shows the end of it below its line,
# with ctest's list of failed tests.
#
#   step NAME SUMMARY COMMAND...        runs COMMAND, then prints its line
#   start_step NAME COMMAND...          runs COMMAND in the background ...
#   finish_step NAME SUMMARY            ... and waits for it and prints it
log_of() { echo "$logs/${1// /-}.log"; }
report_step() {
  local name=$1 summary=$2 rc=$3 seconds=$4 log
  log=$(log_of "$name")
  if [ "$rc" -eq 0 ]; then
    local text=""
    [ -z "$summary" ] || text=$("$summary" "$log" 2>/dev/null || true)
    printf '%-16s ok (%ds)%s\n' "$name" "$seconds" "${text:+: $text}"
  else
    printf '%-16s FAILED (exit %d after %ds); the end of its output (all of it: %s):\n' \
      "$name" "$rc" "$seconds" "$log"
    tail -n 200 "$log" | sed 's/^/    /'
    grep -E -- '^\s+[0-9]+ - .*\(Failed|Timeout|Not Run\)' "$log" | sed 's/^/    /' || true
    failed=1
  fi
}
step() {
  local name=$1 summary=$2 start=$SECONDS rc=0
  shift 2
  "$@" >"$(log_of "$name")" 2>&1 || rc=$?
  report_step "$name" "$summary" "$rc" $((SECONDS - start))
}
declare -A background
start_step() {
  local name=$1 log
  shift
  log=$(log_of "$name")
  ( start=$SECONDS; rc=0; "$@" >"$log" 2>&1 || rc=$?; echo "$rc $((SECONDS - start))" >"$log.rc" ) &
  background[$name]=$!
}
finish_step() {
  local name=$1 summary=$2 rc seconds
  wait "${background[$name]}" || true
  read -r rc seconds <"$(log_of "$name").rc" || { rc=1; seconds=0; }
  report_step "$name" "$summary" "$rc" "$seconds"
}

# The summaries.
installed() { sed -n 's/^installing Debian packages: /installed /p' "$1"; }
tests_run() {
  local line skipped
  line=$(grep -E 'tests passed|tests failed' "$1" | tail -n 1)
  skipped=$(grep -E '\(Skipped\)' "$1" | sed -E 's/^ *[0-9]+ - ([^ ]+).*/\1/' | tr '\n' ' ')
  echo "$line${skipped:+; skipped: ${skipped% }}"
}
executions() {
  grep -E 'executions in' "$1" | sed -E 's/:? *([0-9]+) executions in .*/ \1/' | tr '\n' ',' |
    sed "s/,\$/ executions in ${FUZZ_SECONDS:-60}s each/; s/,/, /g"
}
below_target() {
  local below figures
  below=$(grep -cE 'below target|over bound' "$1" || true)
  figures=$(grep -cE '(>=|<=) [0-9.]+ ' "$1" || true)
  echo "$below of $figures figures below their targets or over their bounds (the tables: $1)"
}

# shellcheck source=scripts/packages.sh
. scripts/packages.sh

# Every build below goes through ccache when it is there (Debian ccache, in
# the tests group): a run after the first compiles only what changed, in
# whatever folder the tree is cloned to (CCACHE_BASEDIR).  CMake takes the
# launcher from these variables when a build folder is first configured.
use_ccache() {
  command -v ccache >/dev/null 2>&1 || return 0
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
}

for script in tests/run_sanitized.sh fuzz/run.sh bench/run.sh packaging/test_install.sh; do
  [ -x "$script" ] || { echo "scripts/check.sh: $script is missing or not executable" >&2; exit 1; }
done

build_and_test() {
  # The options are given every time: demo.sh configures the same folder
  # without the tests.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDXFILTER_REQUIRE_ALL=ON \
    -DDXFILTER_BUILD_TESTS=ON -DDXFILTER_BUILD_BENCH=ON
  cmake --build build -j "$jobs"
  # The install test installs the package into the system: it runs in the
  # packaging step, when no other suite is running.
  ctest --test-dir build --output-on-failure -j "$jobs" -E '^packaging$'
}
# At a lower priority: it runs beside the g++ build and takes what the
# suites' tails leave idle.
clang_build() {
  CC=clang CXX=clang++ nice -n 10 cmake -S . -B build-clang -DDXFILTER_BUILD_BENCH=OFF \
    -DDXFILTER_REQUIRE_ALL=ON
  nice -n 10 cmake --build build-clang -j "$jobs"
}
sanitizers() { tests/run_sanitized.sh -E packaging; }
# The three targets side by side, one core each, after one build.
fuzzing() {
  fuzz/run.sh --build-only
  local t pids=() rc=0
  for t in fuzz_document fuzz_stream fuzz_framing; do
    FUZZ_NO_BUILD=1 FUZZ_TARGETS=$t fuzz/run.sh "${FUZZ_SECONDS:-60}" >"$logs/$t.log" 2>&1 &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || rc=1; done
  cat "$logs"/fuzz_document.log "$logs"/fuzz_stream.log "$logs"/fuzz_framing.log
  return $rc
}
packaging() {
  ctest --test-dir build --output-on-failure -R '^packaging$' && packaging/test_install.sh
}

step "packages" installed dx_install_packages all
use_ccache
start_step "sanitizers" sanitizers
start_step "fuzzing" fuzzing
start_step "clang build" clang_build
step "build and test" tests_run build_and_test
finish_step "clang build" ''
finish_step "sanitizers" tests_run
finish_step "fuzzing" executions
step "benchmark" below_target env JOBS="$jobs" bench/run.sh --quick
step "packaging" '' packaging

if [ "$failed" -ne 0 ]; then
  echo "some checks FAILED; the logs are in build-logs/"
  exit 1
fi
echo "all checks passed"
