"""LibreOffice (headless) opens the DOCX, the ODT and the RTF of every sample
and prints each to PDF; the words pdftotext finds there are the words of the
text output.  Skipped when LibreOffice or poppler is not installed."""

import os
import shutil
import subprocess
import sys
import tempfile

from dxconv_testlib import SKIP, Checker, parse_args, run, samples

args = parse_args(__doc__)
soffice = shutil.which("soffice") or shutil.which("libreoffice")
pdftotext = shutil.which("pdftotext")
if not soffice or not pdftotext:
    print("SKIP: LibreOffice (libreoffice-writer-nogui) or pdftotext (poppler-utils) "
          "is not installed")
    sys.exit(SKIP)

FORMATS = ("docx", "odt", "rtf")
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-lo-")
# A profile of its own: no user's settings, and no lock shared with a
# LibreOffice already running.
profile = "file://" + os.path.join(work, "profile")
docs = samples(args.samples)

inputs = []
for doc in docs:
    for fmt in FORMATS:
        path = os.path.join(work, "%s.%s" % (os.path.splitext(os.path.basename(doc))[0], fmt))
        r = run(args, "--to", fmt, "-o", path, doc)
        c.check(r.returncode == 0, "%s: --to %s failed: %r" % (doc, fmt, r.stderr))
        inputs.append((doc, fmt, path))

# One LibreOffice run per format (the outputs of one run share their base
# names), all documents at once.
pdfdir = {fmt: os.path.join(work, "pdf-" + fmt) for fmt in FORMATS}
for fmt in FORMATS:
    paths = [p for _, f, p in inputs if f == fmt]
    try:
        r = subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless",
                            "--norestore", "--convert-to", "pdf", "--outdir", pdfdir[fmt],
                            *paths], capture_output=True, timeout=300)
        c.check(r.returncode == 0, "LibreOffice failed on the %s files: %r" % (fmt, r.stderr))
    except subprocess.TimeoutExpired:
        c.check(False, "LibreOffice took more than 300 s for the %s files" % fmt)

for doc, fmt, path in inputs:
    pdf = os.path.join(pdfdir[fmt], os.path.splitext(os.path.basename(path))[0] + ".pdf")
    if not c.check(os.path.isfile(pdf), "%s: LibreOffice made no PDF of the %s" % (doc, fmt)):
        continue
    # -layout: the table's columns read line by line, as the text output has them.
    shown = subprocess.run([pdftotext, "-layout", pdf, "-"],
                           capture_output=True).stdout.decode("utf-8")
    words = shown.split()
    text = run(args, "--to", "text", doc).stdout.decode("utf-8").split()
    first = next((i for i, (a, b) in enumerate(zip(words, text)) if a != b),
                 min(len(words), len(text)))
    c.check(words == text, "%s %s: LibreOffice's PDF differs from the text output at word %d: "
            "%r against %r" % (doc, fmt, first, words[first:first + 6], text[first:first + 6]))

shutil.rmtree(work, ignore_errors=True)
c.finish()
