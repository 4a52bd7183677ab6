#!/bin/sh
# Regenerates every sample document from its description, in both
# generations, with the writer's default record size and line length.
set -e
cd "$(dirname "$0")"
for src in *.dxt; do
    name=${src%.dxt}
    python3 ../tools/dxwrite.py --gen 30 "$src" -o "$name-30.dx"
    python3 ../tools/dxwrite.py --gen 31 "$src" -o "$name-31.dx"
done
