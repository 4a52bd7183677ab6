#!/usr/bin/env bash
# Builds the module and dxconv, then converts a bundled sample document to
# text on standard output.  Any further arguments go to dxconv, e.g.
#   scripts/demo.sh --to html samples/features-31.dx > features.html
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target dxfilter dxconv >/dev/null
if [ $# -gt 0 ]; then
  exec build/bin/dxconv "$@"
fi
build/bin/dxconv --identify samples/*.dx
for sample in samples/letter-30.dx samples/features-31.dx; do
  printf '\n----- %s, laid out on the page\n' "$sample"
  build/bin/dxconv --layout "$sample"
done
