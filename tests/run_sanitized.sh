#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer (part of AddressSanitizer on Linux x86-64), in build-san:
#
#   tests/run_sanitized.sh [ctest arguments...]
#
# SAN_CXX=clang++ SAN_CC=clang selects the compiler (default g++/gcc, whose
# runtime a shared library can link against as it is).  Any sanitizer
# report fails the test that caused it, and so the run.  JOBS=N limits the
# build and test jobs (default: every processor).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${SAN_BUILD_DIR:-$root/build-san}"
cc="${SAN_CC:-gcc}"
cxx="${SAN_CXX:-g++}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  extra=()
  # clang links its runtime into executables only; the module is a shared
  # library built with -Wl,--no-undefined, so it needs the shared runtime.
  case "$cxx" in *clang*) extra=(-DCMAKE_SHARED_LINKER_FLAGS=-shared-libasan -DCMAKE_EXE_LINKER_FLAGS=-shared-libasan) ;; esac
  CC="$cc" CXX="$cxx" cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDXFILTER_SANITIZE=ON -DDXFILTER_BUILD_BENCH=OFF -DDXFILTER_BUILD_FUZZ=OFF "${extra[@]}" >/dev/null
fi
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-report_objects=1:suppressions=$root/tests/lsan.supp:print_suppressions=0}"
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
