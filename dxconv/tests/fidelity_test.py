"""Fidelity of the paged formats, checked as a person reads a page.

Fixtures for the hard constructs (stops past the right indent and past the
paper, a 132-column ruler, hanging lists of indent tabs, rulers inside a
paragraph, every pitch and spacing, page breaks in a row, tabs past the last
stop, long hyphenated words, overflowing right and decimal stops,
attributes across tabs), the samples and generated documents of every kind
are converted to PDF, DOCX, ODT and RTF; LibreOffice prints the last three
to PDF (headless, with a profile of its own); pdftotext -bbox gives every
word's place.  For every format and document, against the page of --layout:

  words   the same words in the same order (nothing lost, glued or cut),
          and no word drawn over another;
  pages   the same number of pages as dxconv's own PDF;
  columns the first word of each --layout line starts a rendered line in
          the same column (within one) on at least 95 % of the lines.

A document that changes pitch is set at the type's true density, which
--layout (a character a column) cannot show: there the columns are left out
and a word too wide for its line in a large type may be cut where the line
ends (nothing lost, nothing glued).  Its number of pages is required as
any other's (every paged format spaces a paragraph's lines by the largest
type in it), not the word each page begins with: a reader may wrap a line
of another pitch a word sooner or later, where its own face's true widths
put the break, and so end a page a line apart.  The generated documents of
the control kind, where pitches from 1 to 20 change inside a line, have
their pages reported only: there those lines add up to a page.

--report prints the figures of every document and format.  Skipped when
LibreOffice or poppler is not installed."""

import difflib
import functools
import html
import os
import re
import shutil
import subprocess
import sys
import tempfile

from dxconv_testlib import (SKIP, DXWRITE, Checker, dx_described, parse_args, run, samples,
                            text_words)
from fidelity_fixtures import FIXTURES

args = parse_args(__doc__, lambda p: p.add_argument(
    "--report", action="store_true", help="print every figure"))
soffice = shutil.which("soffice") or shutil.which("libreoffice")
tools = {t: shutil.which(t) for t in ("pdftotext", "pdfinfo")}
if not soffice or not all(tools.values()):
    print("SKIP: LibreOffice (libreoffice-writer-nogui) or poppler-utils is not installed")
    sys.exit(SKIP)

COLUMN_PT = 7.2   # a ruler column, a tenth of an inch
MARGIN_PT = 36.0  # the left margin, column 5
SHARE = 0.95

FORMATS = ("pdf", "docx", "odt", "rtf")
# The fixtures of tabs: there every word, not only a line's first, stands in
# its column of --layout.
EVERY_WORD = {"stops-past-edge", "tabs-past-last", "tab-overflow", "attributes-across-tabs",
              "hanging-list", "ruler-132", "indent-tab-after-wrap"}
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-fidelity-")
profile = "file://" + os.path.join(work, "profile")

docs = []  # (name, path, pitched, pages required)
for name, (desc, pitched) in FIXTURES.items():
    docs.append((name, dx_described(desc, os.path.join(work, name + ".dx")), pitched, True))
for path in samples(args.samples):
    name = os.path.splitext(os.path.basename(path))[0]
    docs.append((name, path, name.startswith("features"), True))  # the features change pitch
# The writer's generated documents of the kinds with rulers, tabs and
# attributes (they change pitch; the control kind sets every control at
# random: pitches from 1 to 20 inside a line, indent tabs past the page),
# and of the plain kind.  Typical seeds beyond the first bring rulers whose
# right and decimal stops stand a column from the text before them.
GENERATED = [("typical", "24K", 3), ("control", "8K", 3), ("plain", "24K", 3)]
GENERATED += [("typical", "40K", seed) for seed in (11, 13, 14, 15, 16, 25, 26, 28)]
# Control seeds with tabs after text in other pitches, indent tabs whose
# text the stop lines up, words in a large type beside small ones, and words
# --layout cuts that the true density sets whole.
GENERATED += [("control", "8K", seed) for seed in (13, 15, 16, 21, 28, 36, 37, 41, 48, 61, 77,
                                                   81, 107)]
for kind, size, seed in GENERATED:
    name = "generated-%s" % kind + ("-%d" % seed if seed != 3 else "")
    gen = os.path.join(work, name + ".dx")
    subprocess.run([sys.executable, DXWRITE, "--generate", kind, "--size", size, "--seed",
                    str(seed), "-o", gen], check=True)
    docs.append((name, gen, kind != "plain", kind != "control"))

# Every output under a base name of its own, so that one LibreOffice run
# prints them all into one folder.
pdfs = {}
office = []
for name, path, _, _ in docs:
    for fmt in FORMATS:
        out = os.path.join(work, "%s-%s.%s" % (name, fmt, fmt))
        r = run(args, "--to", fmt, "-o", out, path)
        c.check(r.returncode == 0, "%s: --to %s failed: %r" % (name, fmt, r.stderr))
        if fmt == "pdf":
            pdfs[(name, fmt)] = out
        else:
            office.append(out)
            pdfs[(name, fmt)] = os.path.join(work, "lo", "%s-%s.pdf" % (name, fmt))
# LibreOffice takes at most some 250 files a run and drops the rest
# silently: a run for each batch.
BATCH = 120
for first in range(0, len(office), BATCH):
    try:
        r = subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless",
                            "--norestore", "--convert-to", "pdf", "--outdir",
                            os.path.join(work, "lo"), *office[first:first + BATCH]],
                           capture_output=True, timeout=600)
        c.check(r.returncode == 0, "LibreOffice failed: %r" % r.stderr)
    except subprocess.TimeoutExpired:
        c.check(False, "LibreOffice took more than 600 s")

WORD = re.compile(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">'
                  r'(.*?)</word>')


@functools.lru_cache(maxsize=None)
def word_boxes(pdf):
    """pdftotext's boxes of a PDF's words, read once for every figure."""
    return subprocess.run([tools["pdftotext"], "-bbox", pdf, "-"],
                          capture_output=True).stdout.decode("utf-8")


FONT_ASCENT = re.compile(rb"/Ascent\s*(-?[\d.]+)")
FONT_DESCENT = re.compile(rb"/Descent\s*(-?[\d.]+)")


def descent_share(pdf):
    """The share of a word's box that lies below its baseline.  pdftotext
    boxes a word from its font's ascent above the baseline to its descent
    below, as the font's descriptor gives them; a descriptor that gives 0
    (LibreOffice's do) stands for 0.95 and 0.35 of the type size.  So the
    share is the PDF's own: 0.2 in dxconv's PDF (DejaVu Sans Mono's 928 and
    235), 0.27 in LibreOffice's, where a 60-point word and the 6-point words
    after it on one line have boxes 4.9 points apart at the bottom.  Every
    format sets one face, so the first descriptor speaks for every word."""
    with open(pdf, "rb") as f:
        data = f.read()
    a, d = FONT_ASCENT.search(data), FONT_DESCENT.search(data)
    ascent = abs(float(a.group(1))) / 1000 if a else 0
    descent = abs(float(d.group(1))) / 1000 if d else 0
    ascent = ascent if 0 < ascent < 3 else 0.95
    descent = descent if 0 < descent < 3 else 0.35
    return descent / (ascent + descent)


def rendered(pdf):
    """The words of a PDF in the order a person reads them, line by line
    down each page: (text, column, first on its line)."""
    out = word_boxes(pdf)
    share = descent_share(pdf)

    def baseline(y0, y1):
        return y1 - share * (y1 - y0)

    words = []
    for body in out.split("<page ")[1:]:
        boxes = sorted((baseline(float(m.group(2)), float(m.group(4))),
                        float(m.group(4)) - float(m.group(2)), float(m.group(1)),
                        html.unescape(m.group(5))) for m in WORD.finditer(body))
        # A line: words on the line's first word's baseline (within half the
        # smaller type), read left to right.  Not boxes that overlap: a
        # large type's box reaches up into the lines of small type above it.
        lines = []
        for base, height, x0, text in boxes:
            if lines and abs(base - lines[-1][0]) <= min(height, lines[-1][1]) / 2:
                lines[-1][2].append((x0, text))
            else:
                lines.append((base, height, [(x0, text)]))
        for _, _, line in lines:
            for k, (x0, text) in enumerate(sorted(line)):
                words.append((text, (x0 - MARGIN_PT) / COLUMN_PT, k == 0))
    return words


def page_starts(pdf):
    """The first word drawn on each page."""
    out = word_boxes(pdf)
    starts = []
    for body in out.split("<page ")[1:]:
        m = WORD.search(body)
        starts.append(html.unescape(m.group(5)) if m else "")
    return starts


def clashes(pdf):
    """Words drawn over one another: two words of about one size (a large
    type's box reaches far above its letters) whose boxes share more than
    half their height and more than a point of their width."""
    out = word_boxes(pdf)
    found = []
    for page, body in enumerate(out.split("<page ")[1:], 1):
        boxes = sorted((float(m.group(2)), float(m.group(4)), float(m.group(1)),
                        float(m.group(3)), html.unescape(m.group(5)))
                       for m in WORD.finditer(body))
        for i, (y0, y1, x0, x1, text) in enumerate(boxes):
            for v0, v1, u0, u1, other in boxes[i + 1:]:
                if v0 >= y1:
                    break
                small, large = sorted((y1 - y0, v1 - v0))
                if (large < 1.5 * small and min(y1, v1) - max(y0, v0) > small / 2 and
                        min(x1, u1) - max(x0, u0) > 1):
                    found.append("page %d: %s over %s" % (page, other, text))
    return found


def pages_of(pdf):
    info = subprocess.run([tools["pdfinfo"], pdf], capture_output=True).stdout.decode()
    m = re.search(r"^Pages:\s+(\d+)", info, re.M)
    return int(m.group(1)) if m else 0


def layout_lines(path):
    """The --layout page: its words, each line's first word (its index and
    column), and every word's column."""
    text = run(args, "--layout", path).stdout.decode("utf-8")
    words, lines, columns = [], [], []
    for line in text.replace("\f", "\n").split("\n"):
        ws = [(m.group(), m.start()) for m in re.finditer(r"\S+", line)]
        if ws:
            lines.append((len(words), ws[0][1]))
        words.extend(w for w, _ in ws)
        columns.extend(col for _, col in ws)
    return words, lines, columns


def word_ends(words, start=0):
    """The character offsets at which the words end, counted from `start`."""
    ends, at = set(), start
    for w in words:
        at += len(w)
        ends.add(at)
    return ends


def lost_or_glued(ref, got, ends, start=0):
    """Whether the characters differ, or a rendered word runs over one of
    the word ends `ends` (two words glued); cut words are allowed.  `ref`
    and `got` begin at character `start` of the page."""
    if "".join(ref) != "".join(got):
        return True
    at = start
    for w in got:
        if any(e in ends for e in range(at + 1, at + len(w))):
            return True
        at += len(w)
    return False


def figures(name, fmt, pitched, ref_words, ref_lines, ref_columns, ref_pages, ends):
    pdf = pdfs[(name, fmt)]
    if not os.path.isfile(pdf):
        return None
    got = rendered(pdf)
    got_words = [w[0] for w in got]
    words_ok = got_words == ref_words
    if pitched and not words_ok:
        words_ok = not lost_or_glued(ref_words, got_words, ends)
    diff = ""
    if not words_ok:
        sm = difflib.SequenceMatcher(None, ref_words, got_words, autojunk=False)
        ops = [o for o in sm.get_opcodes() if o[0] != "equal"]
        # Where cut words are allowed, the first change that is not one.
        faults = [o for o in ops if not pitched or lost_or_glued(
            ref_words[o[1]:o[2]], got_words[o[3]:o[4]], ends, len("".join(ref_words[:o[1]])))]
        tag, i1, i2, j1, j2 = (faults or ops)[0]
        diff = "%d change(s), first %s %r -> %r" % (len(ops), tag, ref_words[i1:i2][:4],
                                                   got_words[j1:j2][:4])
        at = {}
        for a, b, size in sm.get_matching_blocks():
            for k in range(size):
                at[a + k] = b + k
    else:
        at = None
    placed = counted = 0
    misplaced = []
    for index, column in ref_lines:
        if pitched:
            break
        counted += 1
        j = index if at is None else at.get(index)
        if j is None:
            misplaced.append(ref_words[index])
            continue
        _, col, first = got[j]
        if first and abs(col - column) <= 1.01:
            placed += 1
        else:
            misplaced.append("%s@%d(%.1f%s)" % (ref_words[index], column, col,
                                                "" if first else ",mid-line"))
    share = placed / counted if counted else 1.0
    # Every word, not only a line's first, in its column (the fixtures of
    # tabs, where a reader's own tab rules show mid-line).
    off = [w for w, (_, col, _), c in zip(ref_words, got, ref_columns)
           if abs(col - c) > 1.01] if words_ok and not pitched else ["?"]
    return {"words": words_ok, "diff": diff, "pages": pages_of(pdf), "ref_pages": ref_pages,
            "clashes": clashes(pdf),
            "starts": page_starts(pdf),
            "share": share, "counted": counted, "misplaced": misplaced, "off": off}


totals = {fmt: [0, 0, 0, 0, 0] for fmt in FORMATS}  # docs, words ok, pages ok, placed, counted
for name, path, pitched, paged in docs:
    ref_words, ref_lines, ref_columns = layout_lines(path)
    # Where words end: as the text output has them, where a word --layout
    # cuts at its line's end (a large type, a character a column) is whole,
    # as the true density may set it.
    whole = text_words(args, path)
    ends = word_ends(whole if "".join(whole) == "".join(ref_words) else ref_words)
    ref_pages = pages_of(pdfs[(name, "pdf")])
    ref_starts = page_starts(pdfs[(name, "pdf")])
    for fmt in FORMATS:
        f = figures(name, fmt, pitched, ref_words, ref_lines, ref_columns, ref_pages, ends)
        if not c.check(f is not None, "%s: no PDF of the %s" % (name, fmt)):
            continue
        t = totals[fmt]
        t[0] += 1
        t[1] += f["words"]
        t[2] += f["pages"] == ref_pages
        t[3] += round(f["share"] * f["counted"])
        t[4] += f["counted"]
        what = "%s %s" % (name, fmt)
        if args.report:
            print("%-24s %-4s words %-4s pages %d/%d columns %5.1f%% of %d %s %s" % (
                name, fmt, "ok" if f["words"] else "BAD", f["pages"], ref_pages,
                100 * f["share"], f["counted"], f["diff"], " ".join(f["misplaced"][:4])))
        c.check(f["words"], "%s: the words differ from --layout: %s" % (what, f["diff"]))
        c.check(not f["clashes"], "%s: a word drawn over another, %s" % (
            what, "; ".join(f["clashes"][:3])))
        if paged:
            c.check(f["pages"] == ref_pages, "%s: %d pages, dxconv's PDF has %d" % (
                what, f["pages"], ref_pages))
        if not pitched:
            c.check(f["starts"] == ref_starts, "%s: pages begin with %s, dxconv's PDF's with %s"
                    % (what, f["starts"][:8], ref_starts[:8]))
        if name in EVERY_WORD:
            c.check(not f["off"], "%s: words off their --layout column: %s" % (
                what, " ".join(f["off"][:6])))
        c.check(f["share"] >= SHARE, "%s: %.1f%% of %d lines start in their column "
                "(first misplaced: %s)" % (what, 100 * f["share"], f["counted"],
                                           " ".join(f["misplaced"][:4])))

print("format  documents  words-ok  pages-ok  lines-in-column")
for fmt in FORMATS:
    d, w, p, placed, counted = totals[fmt]
    print("%-6s  %9d  %8d  %8d  %6.1f%% (%d/%d)" % (fmt, d, w, p,
                                                   100 * placed / counted if counted else 100,
                                                   placed, counted))
shutil.rmtree(work, ignore_errors=True)
c.finish()
