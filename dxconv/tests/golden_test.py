"""Golden outputs: every sample document in every format, compared byte for
byte with the stored outputs in golden/.

Regenerate them (after checking that the change is wanted) with
    python3 dxconv/tests/golden_test.py --dxconv BUILD/bin/dxconv \\
        --module BUILD/lib/libdxfilter.so --samples samples --update
"""

import difflib
import os
import shutil
import tempfile

from dxconv_testlib import Checker, parse_args, run, samples

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")

# (dxconv options, suffix of the stored file)
FORMATS = [
    (["--to", "text"], ".txt"),
    (["--to", "text", "--layout"], ".layout.txt"),
    (["--to", "html"], ".html"),
    (["--to", "rtf"], ".rtf"),
    (["--to", "trace"], ".jsonl"),
]

args = parse_args(__doc__, lambda p: p.add_argument(
    "--update", action="store_true", help="rewrite the stored outputs"))
docs = samples(args.samples)
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-golden-")

for options, suffix in FORMATS:
    out = os.path.join(work, suffix.strip("."))
    r = run(args, "-q", "-o", out + "/", *options, *docs)
    c.check(r.returncode == 0, "%s: dxconv failed: %r" % (options, r.stderr))
    for doc in docs:
        stem = os.path.splitext(os.path.basename(doc))[0]
        produced = os.path.join(out, stem + "." + suffix.rsplit(".", 1)[-1])
        stored = os.path.join(GOLDEN, stem + suffix)
        if args.update:
            os.makedirs(GOLDEN, exist_ok=True)
            shutil.copyfile(produced, stored)
            continue
        if not c.check(os.path.exists(stored), "no golden output %s" % stored):
            continue
        with open(produced, "rb") as f:
            got = f.read()
        with open(stored, "rb") as f:
            want = f.read()
        if not c.check(got == want, "%s differs from %s" % (stem + suffix, stored)):
            diff = difflib.unified_diff(want.decode("utf-8", "replace").splitlines(),
                                        got.decode("utf-8", "replace").splitlines(),
                                        "golden", "now", lineterm="", n=2)
            print("\n".join(list(diff)[:40]))

shutil.rmtree(work)
if args.update:
    print("golden outputs written to %s" % GOLDEN)
c.finish()
