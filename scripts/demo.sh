#!/usr/bin/env bash
# Builds the module, dxconv, dxview and the Python package (all that
# `cmake --install build` installs, manual pages included), then identifies
# the bundled samples and lays out one of each generation as text.  Any
# further arguments go to dxconv instead, e.g.
#   scripts/demo.sh --to html -o features.html samples/features-31.dx
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# What an installation needs, of the targets this configuration has.
available=$(cmake --build build --target help | sed -n 's/^\.\.\. \([^ ]*\).*/\1/p')
targets=()
for t in dxfilter dxconv dxconv_manpage dxview dxview_manpage _dxfilter dxfilter_python; do
  grep -qx "$t" <<<"$available" && targets+=("$t")
done
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" >/dev/null
if [ $# -gt 0 ]; then
  exec build/bin/dxconv "$@"
fi
build/bin/dxconv --identify samples/*.dx
for sample in samples/letter-30.dx samples/features-31.dx; do
  printf '\n----- %s, laid out on the page\n' "$sample"
  build/bin/dxconv --layout "$sample"
done
