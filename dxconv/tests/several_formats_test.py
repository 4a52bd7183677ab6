"""--to A,B,C: several formats from one decoding pass into the output
folder, each output the same bytes as its own run, a report line per
output, the skip rules per output; the usage errors of the option."""

import json
import os
import shutil
import sys
import tempfile

from dxconv_testlib import Checker, generated, parse_args, read, run, samples

args = parse_args(__doc__)
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-formats-")
env = {"SOURCE_DATE_EPOCH": "0"}  # the PDF's date, so that two runs agree
docs = samples(args.samples) + generated(work)
formats = ["pdf", "docx", "odt", "text", "markdown", "pandoc", "html", "rtf"]
extensions = {"pdf": "pdf", "docx": "docx", "odt": "odt", "text": "txt", "markdown": "md",
              "pandoc": "json", "html": "html", "rtf": "rtf"}
built = run(args, "--version").stdout.decode()
formats = [f for f in formats if " %s" % f in built.splitlines()[1].replace(",", " ")]

together = os.path.join(work, "together")
report = os.path.join(work, "report.jsonl")
r = run(args, "-q", "--to", ",".join(formats), "--report", report, "-o", together + "/", *docs,
        env=env)
c.check(r.returncode == 0, "--to %s: exit %d %r" % (",".join(formats), r.returncode, r.stderr))
for f in formats:
    alone = os.path.join(work, "alone-" + f)
    run(args, "-q", "--to", f, "-o", alone + "/", *docs, env=env)
    for d in docs:
        stem = os.path.splitext(os.path.basename(d))[0] + "." + extensions[f]
        got, want = os.path.join(together, stem), os.path.join(alone, stem)
        c.check(os.path.exists(got) and read(got) == read(want),
                "%s: the %s of one pass is the bytes of its own run" % (stem, f))
lines = [json.loads(x) for x in read(report).decode().splitlines()]
entries = [x for x in lines if "input" in x]
c.check(len(entries) == len(docs) * len(formats) and
        all(e["status"] == "converted" for e in entries),
        "a report line per output, each converted: %d lines" % len(entries))
c.check(len({e["output"] for e in entries}) == len(entries), "each line names its own output")

# The skip rules apply to each output alone.
victim = os.path.join(together, os.path.splitext(os.path.basename(docs[0]))[0] + ".txt")
os.remove(victim)
report2 = os.path.join(work, "report2.jsonl")
r = run(args, "-q", "--skip-existing", "--to", ",".join(formats), "--report", report2,
        "-o", together + "/", docs[0], env=env)
got = {e["output"]: e["status"] for e in map(json.loads, read(report2).decode().splitlines())
       if "input" in e}
c.check(got.get(victim) == "converted" and
        sum(1 for s in got.values() if s == "skipped") == len(formats) - 1,
        "--skip-existing: the missing output is made, the others skipped: %r" % got)

for argv, message in [
        (["--to", "markdown,gfm", "-o", work + "/x/"], "both write .md"),
        (["--to", "text,html,text", "-o", work + "/x/"], "names text twice"),
        (["--to", "pdf,docx"], "several formats need -o DIRECTORY"),
        (["--to", "pdf,docx", "-o", work + "/one.pdf"], "several formats need -o DIRECTORY"),
        (["--to", "pdf,wpd", "-o", work + "/x/"], "unknown format 'wpd'"),
        (["--layout", "--to", "pdf,docx", "-o", work + "/x/"], "--layout applies to text"),
]:
    r = run(args, *argv, docs[0])
    c.check(r.returncode == 2 and message.encode() in r.stderr,
            "%r: a usage error saying %r: %r" % (argv, message, r.stderr))

shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if c.failures else 0)
