"""The RTF output of every sample, read back by a real RTF reader (unrtf),
gives the same text as the text output, word for word."""

import html.parser
import re
import shutil
import subprocess
import sys
import tempfile
import os

from dxconv_testlib import SKIP, Checker, generated, parse_args, run, samples, text_words


class BodyText(html.parser.HTMLParser):
    """The text inside <body> of unrtf's HTML rendering."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.inside, self.parts = False, []

    def handle_starttag(self, tag, attrs):
        if tag == "body":
            self.inside = True

    def handle_endtag(self, tag):
        if tag == "body":
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.parts.append(data)



# A paragraph's indents in twips from the left margin.
PARD = re.compile(rb"\\pard\\li(-?\d+)\\ri(-?\d+)\\fi(-?\d+)")

args = parse_args(__doc__)
unrtf = shutil.which("unrtf")
if not unrtf:
    print("SKIP: unrtf is not installed (Debian package unrtf)")
    sys.exit(SKIP)

c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-rtf-")
for doc in samples(args.samples) + generated(work):
    rtf = os.path.join(work, os.path.basename(doc) + ".rtf")
    r = run(args, "--to", "rtf", "-o", rtf, doc)
    c.check(r.returncode == 0, "%s: dxconv failed: %r" % (doc, r.stderr))
    # No text left of the printable area: the indents of every paragraph,
    # its first line's included, stay at or inside the margins.
    with open(rtf, "rb") as f:
        for li, ri, fi in PARD.findall(f.read()):
            li, ri, fi = int(li), int(ri), int(fi)
            c.check(li >= 0 and ri >= 0 and li + fi >= 0,
                    "%s: a paragraph outside the margins: \\li%d \\ri%d \\fi%d" % (doc, li, ri, fi))
    # unrtf's HTML keeps every character (its plain text turns non-ASCII
    # into '?').
    back = subprocess.run([unrtf, "--html", rtf], capture_output=True)
    c.check(back.returncode == 0, "%s: unrtf failed: %r" % (doc, back.stderr))
    p = BodyText()
    p.feed(back.stdout.decode("utf-8", "replace"))
    words = "".join(p.parts).split()
    text = text_words(args, doc)
    if "gen-" in doc:
        # The words a tab glues together in the text output (a tab
        # character, no space) come apart where a right stop overflows.
        words, text = "".join(words), "".join(text)
    c.same_words(words, text, "%s: RTF read back" % doc)
shutil.rmtree(work)
c.finish()
