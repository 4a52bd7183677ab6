"""dxconv --info as a catalogue takes it: every record has the same keys
(null where unknown, never left out), a tree's records load into SQLite and
answer json_extract over every key, and --csv gives the same values as
rows under one header."""

import base64
import csv
import hashlib
import io
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

from dxconv_testlib import Checker, dx31, parse_args, run, samples, write_file

args = parse_args(__doc__)
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-info-")

KEYS = ["schema", "path", "pathBytes", "size", "modified", "sha256", "mimeType", "dx", "damaged",
        "reason", "generation", "formatName", "pages", "stats", "error"]
STATS = ["paragraphs", "words", "characters", "pageBreaks", "rulers", "attributes",
         "attributeNames", "pitches", "alignments", "alignmentNames", "tabTypes", "tabTypeNames",
         "spacings", "hiddenText", "warnings"]

tree = os.path.join(work, "tree")
os.makedirs(tree)
for s in samples(args.samples):
    shutil.copy(s, tree)
write_file(os.path.join(tree, "notes.txt"), b"plain text, not a DX document\n")
odd = write_file(os.fsdecode(os.path.join(os.fsencode(tree), b"caf\xe9.dx")), dx31(b"Caf|J"))
missing = os.path.join(tree, "missing.dx")
files = sorted(os.path.join(tree, n) for n in os.listdir(tree)) + [missing]

r = run(args, "--info", *files)
records = [json.loads(line) for line in r.stdout.decode("utf-8").splitlines()]
c.check(r.returncode == 1 and len(records) == len(files),
        "--info: a record per file, status 1 for the files that are not DX: %d" % r.returncode)
for path, rec in zip(files, records):
    name = os.path.basename(path)
    c.check(list(rec) == KEYS, "%s: the keys are %s" % (name, list(rec)))
    c.check(rec["schema"] == "dxfilter-info/1", "%s: schema" % name)
    if rec["dx"]:
        c.check(list(rec["stats"]) == STATS, "%s: the stats keys are %s" % (name, list(rec["stats"])))
        c.check(rec["mimeType"] == "application/x-dec-dx" and rec["generation"] in ("3.0", "3.1"),
                "%s: MIME type and generation" % name)
        c.check(rec["damaged"] == bool(rec["stats"]["warnings"]), "%s: damaged as warned" % name)
        data = open(path, "rb").read()
        c.check(rec["sha256"] in (None, hashlib.sha256(data).hexdigest()), "%s: sha256" % name)
        c.check(len(rec["stats"]["attributes"]) == len(rec["stats"]["attributeNames"]) and
                len(rec["stats"]["tabTypes"]) == len(rec["stats"]["tabTypeNames"]),
                "%s: a name beside each code" % name)
    else:
        c.check(rec["stats"] is None and rec["generation"] is None and rec["mimeType"] is None and
                rec["reason"], "%s: not DX, with a reason and nulls" % name)
features = next(rec for rec in records if rec["path"].endswith("features-31.dx"))
c.check(features["stats"]["attributeNames"] == ["bold", "underline", "italic", "strike"] and
        features["stats"]["alignmentNames"] == ["left", "centre", "justify"],
        "the features sample names its attributes and alignments: %r" % features["stats"])
oddRec = next(rec for rec in records if rec["pathBytes"])
c.check(base64.b64decode(oddRec["pathBytes"]) == os.fsencode(odd), "a name that is not UTF-8 keeps its bytes")
gone = records[-1]
c.check(gone["size"] is None and gone["modified"] is None and gone["error"], "a missing file: nulls and its error")
c.check(all(rec["modified"] is None or rec["modified"].endswith("Z") and "T" in rec["modified"]
            for rec in records), "modification times in ISO 8601, UTC")

# The page count is the PDF writer's.
if shutil.which("pdfinfo"):
    for path, rec in zip(files, records):
        if not rec["stats"]:
            c.check(rec["pages"] is None, "%s: no pages without a decoded document" % path)
            continue
        pdf = os.path.join(work, "pages.pdf")
        run(args, "-q", "--to", "pdf", "-o", pdf, path)
        info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True).stdout
        pages = int(next(l.split()[1] for l in info.splitlines() if l.startswith("Pages:")))
        c.check(rec["pages"] == pages, "%s: pages %r, the PDF has %d" % (path, rec["pages"], pages))

# A catalogue in SQLite: every documented key answers json_extract.
db = sqlite3.connect(":memory:")
db.execute("CREATE TABLE info (record TEXT)")
db.executemany("INSERT INTO info VALUES (?)", [(json.dumps(rec),) for rec in records])
for key in KEYS:
    n = db.execute("SELECT count(*) FROM info WHERE json_type(record, '$.%s') IS NOT NULL" % key).fetchone()[0]
    c.check(n == len(records), "SQLite: $.%s in %d of %d records" % (key, n, len(records)))
for key in STATS:
    n = db.execute("SELECT count(*) FROM info WHERE json_type(record, '$.stats.%s') IS NOT NULL"
                   % key).fetchone()[0]
    c.check(n == sum(1 for rec in records if rec["dx"]), "SQLite: $.stats.%s in %d records" % (key, n))
words = db.execute("SELECT sum(json_extract(record, '$.stats.words')) FROM info").fetchone()[0]
c.check(words == sum(rec["stats"]["words"] for rec in records if rec["stats"]), "SQLite sums the words")

# The same as comma-separated values.
r = run(args, "--info", "--csv", *files)
rows = list(csv.reader(io.StringIO(r.stdout.decode("utf-8"), newline="")))
header = rows[0]
c.check(len(rows) == len(files) + 1, "--csv: a header and a row per file")
for rec, row in zip(records, rows[1:]):
    got = dict(zip(header, row))
    for key in ("path", "size", "sha256", "generation", "reason", "error"):
        want = "" if rec[key] is None else str(rec[key])
        c.check(got[key] == want, "--csv %s: %s is %r, JSON %r" % (rec["path"], key, got[key], want))
    if rec["stats"]:
        c.check(got["words"] == str(rec["stats"]["words"]) and
                got["attributes"] == ";".join(rec["stats"]["attributeNames"]),
                "--csv %s: the figures and names" % rec["path"])
r = run(args, "--csv", files[0])
c.check(r.returncode == 2 and b"--csv applies to --info" in r.stderr, "--csv alone is a usage error")

shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if c.failures else 0)
