#!/usr/bin/env bash
# Builds everything and runs every test: the normal build with g++, the
# whole suite again under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, short fuzzing runs, a quick benchmark pass (speed is
# reported, never asserted) and the packaging checks.
#
#   scripts/check.sh            all of it
#   FUZZ_SECONDS=600 scripts/check.sh   longer fuzzing
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

step() { printf '\n=== %s\n' "$*"; }
# A step this script expects: a missing or non-executable script ends the
# check with a failure instead of skipping the step.
need() { [ -x "$1" ] || { echo "check.sh: $1 is missing or not executable" >&2; exit 1; }; }

step "build and test (g++)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE browser

if [ -x /usr/bin/chromium ] || [ -n "${CHROMIUM:-}" ]; then
  step "dxview in headless Chromium (screenshots in build/dxview/tests/browser-out)"
  ctest --test-dir build --output-on-failure -L browser
fi

step "build with clang (warnings are errors)"
CC=clang CXX=clang++ cmake -S . -B build-clang -DDXFILTER_BUILD_BENCH=OFF >/dev/null
cmake --build build-clang -j "$jobs"

if need tests/run_sanitized.sh; then
  step "test suite under ASan + UBSan + LSan"
  tests/run_sanitized.sh
fi

if need fuzz/run.sh; then
  step "short fuzzing runs"
  fuzz/run.sh "${FUZZ_SECONDS:-60}"
fi

if need bench/run.sh; then
  step "benchmark (quick; reported, not asserted)"
  bench/run.sh --quick || echo "benchmark did not complete (reported only)"
fi

if need packaging/test_install.sh; then
  step "packaging"
  packaging/test_install.sh
fi

step "all checks passed"
