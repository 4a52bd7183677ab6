"""LibreOffice (headless) opens the DOCX, the ODT and the RTF of every sample
and prints each to PDF; the words pdftotext finds there are the words of the
text output.  Skipped when LibreOffice or poppler is not installed."""

import os
import shutil
import subprocess
import sys
import tempfile

from dxconv_testlib import (SKIP, Build, Checker, dx30, dx_described, parse_args, run, samples,
                            text_words)

args = parse_args(__doc__)
Build(args).skip_without("docx", "odt")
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

# A long document of single-spaced lines: DOCX and ODT space their lines as
# the PDF does, so that LibreOffice's page holds the same 54 lines.
long_doc = os.path.join(work, "long-lines.dx")
with open(long_doc, "wb") as f:
    f.write(dx30(b"".join(b"Line %d|J" % i for i in range(1, 111))))

# Text after a right and a decimal tab that overflows its stop, on a first
# line and on a wrapped one: a space stays between it and the text before,
# or LibreOffice sets the two words as one ("firstright-aligned-text-too-long")
# and the words below differ.
overflow_doc = dx_described(
    "[ruler left=5 spacing=single right=79 align=left tabs=16,R30,D40]\n"
    "this[tab]first[tab]right-aligned-text-too-long\n"
    "abc[tab]def[tab]1[tab]12345678901234567.5\n"
    # On a line the reader wrapped, which stop a tab meets is its own.
    "one two three four five six seven eight nine ten eleven twelve thirteen "
    "abcdefgh abcdefgh[tab]right-aligned-too-long\n",
    os.path.join(work, "tab-overflow.dx"))

inputs = []
for doc in docs + [long_doc, overflow_doc]:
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
    c.same_words(shown.split(), text_words(args, doc), "%s %s: LibreOffice's PDF" % (doc, fmt))
    if doc == long_doc and fmt != "rtf":
        pages = shown.split("\f")
        c.check(len([p for p in pages if p.strip()]) == 3 and pages[1].split()[:2] == ["Line", "55"],
                "%s: LibreOffice's pages of the long document do not hold 54 lines each: "
                "page 2 begins %r" % (fmt, pages[1][:20] if len(pages) > 1 else None))

shutil.rmtree(work, ignore_errors=True)
c.finish()
