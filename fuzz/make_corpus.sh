#!/usr/bin/env bash
# Writes a seed corpus for the fuzz targets into a work directory:
#
#   fuzz/make_corpus.sh [DIR]      (default: build-fz/corpus)
#
# DIR/document: documents of both generations written by tools/dxwrite.py
# (plain, typical and control-heavy, small to a few buffers long), each
# followed by the seven control bytes that fuzz_document reads from the end
# of its input; plus the committed seeds.
# DIR/stream: inputs for fuzz_stream: a file (the same documents, cut) and a
# run of stream operations.
# DIR/framing: document content (pieces that tools/dxwrite.py puts into its
# documents) followed by the four control bytes of fuzz_framing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
out="${1:-$root/build-fz/corpus}"
mkdir -p "$out/document" "$out/stream" "$out/framing"

python3 - "$root" "$out" <<'PY'
import os, random, subprocess, sys, tempfile
root, out = sys.argv[1], sys.argv[2]
writer = os.path.join(root, "tools", "dxwrite.py")
rng = random.Random(1995)
made = 0
with tempfile.TemporaryDirectory() as tmp:
    docs = []
    for kind in ("plain", "typical", "control"):
        for gen in ("30", "31"):
            for size in (200, 600, 1500, 2100, 4200, 9000):
                seed = rng.randrange(1 << 30)
                path = os.path.join(tmp, "doc.dx")
                subprocess.run([sys.executable, writer, "--generate", kind, "--size", str(size),
                                "--seed", str(seed), "--gen", gen, "-o", path], check=True)
                with open(path, "rb") as f:
                    docs.append((kind, gen, size, f.read()))
    for i, (kind, gen, size, doc) in enumerate(docs):
        for variant in range(3):
            # Stop at no paragraph, at every one, or at some; read sizes,
            # resumption, routines and faults from the other bytes.
            stops = (0, 0xFF, rng.randrange(256))[variant]
            ctl = bytes([stops, rng.randrange(256), rng.randrange(256), rng.randrange(256),
                         rng.randrange(256) & (0x1F if variant < 2 else 0xFF),
                         rng.randrange(256), rng.randrange(256)])
            name = "%s-%s-%d-%d" % (kind, gen, size, variant)
            with open(os.path.join(out, "document", name), "wb") as f:
                f.write(doc + ctl)
            made += 1
        # Stream inputs: the document as the file, then random operations.
        body = doc[:rng.choice((300, 2048, 2100, 5000))]
        ops = bytes(rng.randrange(256) for _ in range(400))
        with open(os.path.join(out, "stream", "%s-%s-%d" % (kind, gen, size)), "wb") as f:
            f.write(len(body).to_bytes(2, "little") + body + ops)
# Framing inputs: content without framing, from the writer's own pieces.
sys.path.insert(0, os.path.join(root, "tools"))
import dxwrite
framing = 0
for kind in ("plain", "typical", "control"):
    for size in (100, 400, 1500, 3000):
        content = b""
        while len(content) < size:
            content += dxwrite.KINDS[kind](rng)
        ctl = bytes(rng.randrange(256) for _ in range(4))
        with open(os.path.join(out, "framing", "%s-%d" % (kind, size)), "wb") as f:
            f.write(content + ctl)
        framing += 1
print("make_corpus: %d document, %d stream and %d framing inputs in %s" % (made, len(docs), framing, out))
PY
cp -n "$here"/seeds/document/* "$out/document/" 2>/dev/null || true
cp -n "$here"/seeds/stream/* "$out/stream/" 2>/dev/null || true
cp -n "$here"/regress/document/* "$out/document/" 2>/dev/null || true
cp -n "$here"/regress/stream/* "$out/stream/" 2>/dev/null || true
cp -n "$here"/seeds/framing/* "$out/framing/" 2>/dev/null || true
cp -n "$here"/regress/framing/* "$out/framing/" 2>/dev/null || true
