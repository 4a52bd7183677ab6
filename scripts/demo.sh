#!/usr/bin/env bash
# Builds the module and dxconv, then converts a bundled sample document to
# text on standard output.  Any further arguments go to dxconv, e.g.
#   scripts/demo.sh --to html samples/features-31.dx > features.html
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target dxfilter dxconv >/dev/null
if [ $# -eq 0 ]; then
  set -- --identify samples/letter-30.dx samples/letter-31.dx
  build/bin/dxconv "$@"
  echo
  set -- --layout samples/letter-30.dx
fi
exec build/bin/dxconv "$@"
