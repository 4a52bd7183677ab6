#!/usr/bin/env bash
# Installs the Debian packages the tests need when they are missing (as
# root, or through sudo: every group of scripts/packages.sh), builds
# everything and runs every test, one step after another, with a short
# summary per step.  A step's whole output goes to build-logs/STEP.log and is
# shown only when the step fails.  Every optional part is required here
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
#   packaging        install into a prefix, build hosts against it, build
#                    the .deb; as root also install, use, remove and purge it
# A step that this script expects and cannot find is a failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc 2>/dev/null || echo 2)
logs="$root/build-logs"
mkdir -p "$logs"
failed=0

# step NAME PATTERN COMMAND...: runs COMMAND with its output in
# build-logs/NAME.log; prints the log's lines that match PATTERN when it
# passes, and the end of the log (with ctest's list of failed tests) when it
# fails.
step() {
  local name=$1 pattern=$2
  shift 2
  local log="$logs/${name// /-}.log" start=$SECONDS rc=0
  printf '%-18s ' "$name"
  "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" -eq 0 ]; then
    printf 'ok (%ds)\n' $((SECONDS - start))
    if [ -n "$pattern" ]; then grep -E -- "$pattern" "$log" | sed 's/^/    /' || true; fi
  else
    printf 'FAILED (exit %d after %ds); the end of its output (all of it: %s):\n' \
      "$rc" $((SECONDS - start)) "$log"
    tail -n 200 "$log" | sed 's/^/    /'
    grep -E -- '^\s+[0-9]+ - .*\(Failed|Timeout|Not Run\)' "$log" | sed 's/^/    /' || true
    failed=1
  fi
}

# shellcheck source=scripts/packages.sh
. scripts/packages.sh

for script in tests/run_sanitized.sh fuzz/run.sh bench/run.sh packaging/test_install.sh; do
  [ -x "$script" ] || { echo "scripts/check.sh: $script is missing or not executable" >&2; exit 1; }
done

build_and_test() {
  # The options are given every time: demo.sh configures the same folder
  # without the tests.
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDXFILTER_REQUIRE_ALL=ON \
    -DDXFILTER_BUILD_TESTS=ON -DDXFILTER_BUILD_BENCH=ON
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs"
}
clang_build() {
  CC=clang CXX=clang++ cmake -S . -B build-clang -DDXFILTER_BUILD_BENCH=OFF -DDXFILTER_REQUIRE_ALL=ON
  cmake --build build-clang -j "$jobs"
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

step "packages" 'installing|missing|still' dx_install_packages all
step "build and test" 'tests passed|tests failed|Not Run|\(Skipped\)' build_and_test
step "clang build" '' clang_build
step "sanitizers" 'tests passed|tests failed' sanitizers
step "fuzzing" 'executions in' fuzzing
step "benchmark" 'below target|^3[01] +(text|html|rtf) ' bench/run.sh --quick
step "packaging" '' packaging/test_install.sh

if [ "$failed" -ne 0 ]; then
  echo "some checks FAILED; the logs are in build-logs/"
  exit 1
fi
echo "all checks passed"
