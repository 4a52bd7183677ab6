"""DOCX, ODT and PDF read back by real readers: python-docx, odfpy and
poppler.  The paragraphs give the text output's text; the samples' indents,
tab stops, alignment, spacing and attributes are where the rulers put them;
the PDF shows the lines of --layout on the pages the page breaks and the page
length make, with its fonts embedded; every format has the document's title
and works in batch mode and to standard output."""

import html
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from dxconv_testlib import (SKIP, Build, Checker, dx30, dx_described, instrumented, parse_args, run,
                            samples)

try:
    import docx
    from docx.enum.text import WD_ALIGN_PARAGRAPH, WD_LINE_SPACING, WD_TAB_ALIGNMENT
    from odf import dc, teletype
    from odf import text as odftext
    from odf.namespaces import STYLENS, TEXTNS
    from odf.opendocument import load as load_odt
except ImportError as e:
    print("SKIP: %s (Debian packages python3-docx and python3-odf, run by /usr/bin/python3)" % e)
    sys.exit(SKIP)
POPPLER = {t: shutil.which(t) for t in ("pdftotext", "pdfinfo", "pdffonts")}
if not all(POPPLER.values()):
    print("SKIP: poppler-utils is not installed")
    sys.exit(SKIP)

args = parse_args(__doc__)
Build(args).skip_without("docx", "odt", "pdf")
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-office-")

# What the samples' rulers and escapes say, paragraph by paragraph (found by
# the start of its text).  Indents and tab positions are twips from the left
# margin (720 twips, column 5); a ruler left of the margin is clamped to it.
# tabs: (kind, position); attrs: word -> the attributes it carries.
EXPECT = {
    "features": [
        ("Left\tright", dict(align="left", left=0, right=0, first=0, spacing=240,
                              tabs=[("left", 1584), ("right", 5040), ("decimal", 7920)])),
        ("Double spacing", dict(align="justify", left=720, right=1296, first=432, spacing=480)),
        ("One and a half", dict(align="centre", left=0, right=144, first=0, spacing=360)),
        # Half spacing: lines never closer than the type (12 points).
        ("Half spacing", dict(align="left", left=1008, right=1008, first=-1008, spacing=240)),
        ("A first line", dict(left=432, first=-288)),
        ("Back to single", dict(tabs=[("left", 432), ("left", 1584), ("left", 2736),
                                      ("left", 3888)])),
        ("two four", dict(attrs={"two": {"bold"}, "four": {"underline"}, "ten": {"italic"},
                                 "eleven": {"strike"}})),
        ("filler before", dict(attrs={"filler": {"bold"}, "four": {"underline"}})),
        ("Twelve pitch", dict(size=[20])),
        ("Six lines", dict(size=[20])),
    ],
    "letter": [
        ("HARWICK", dict(align="centre", attrs={"HARWICK": {"bold"}})),
        ("14 Quay", dict(align="centre", attrs={"Quay": set()})),
        ("Thank you", dict(align="justify", right=1008)),
        ("\tItem", dict(align="left", tabs=[("left", 720), ("right", 6480), ("decimal", 8784)],
                        attrs={"Item": {"underline"}, "Qty": set()})),
        ("Director", dict(attrs={"Director": {"italic"}})),
    ],
}


def text_paragraphs(doc):
    """The text output, a paragraph a line, with the spaces right after a page
    break left out, as the paged formats leave them (the text after a break
    goes on at the left indent of the next page)."""
    out = re.sub("\f +", "\f", run(args, "--to", "text", doc).stdout.decode("utf-8"))
    return out.split("\n")[:-1] if out.endswith("\n") else out.split("\n")


def convert(doc, fmt, *extra):
    path = os.path.join(work, os.path.basename(doc) + "." + fmt)
    r = run(args, "--to", fmt, *extra, "-o", path, doc)
    c.check(r.returncode == 0, "%s: --to %s failed: %r" % (doc, fmt, r.stderr))
    return path


def expectations(doc):
    base = os.path.basename(doc).split("-")[0]
    return EXPECT.get(base, [])


def find(paragraphs, start):
    """The paragraph (text, facts) whose text starts with `start`."""
    for text, facts in paragraphs:
        if text.startswith(start):
            return facts
    return None


def check_facts(doc, fmt, paragraphs):
    for start, want in expectations(doc):
        facts = find(paragraphs, start)
        if not c.check(facts is not None, "%s %s: no paragraph starts %r" % (doc, fmt, start)):
            continue
        for key, value in want.items():
            if key == "attrs":
                for word, attrs in value.items():
                    got = facts["attrs"].get(word)
                    c.check(got == attrs, "%s %s: %r in %r carries %r, not %r"
                            % (doc, fmt, word, start, got, attrs))
            else:
                c.check(facts.get(key) == value, "%s %s: %s of %r is %r, not %r"
                        % (doc, fmt, key, start, facts.get(key), value))


def word_attrs(pieces):
    """word -> attribute set, from (text, attribute set) pieces; a word made
    of pieces of different formats gets None."""
    words, cur, cur_attrs = {}, "", None

    def end():
        if cur:
            words.setdefault(cur, cur_attrs)

    for text, attrs in pieces:
        for ch in text:
            if ch.isspace():
                end()
                cur, cur_attrs = "", None
            else:
                cur_attrs = attrs if not cur else (cur_attrs if cur_attrs == attrs else None)
                cur += ch
    end()
    return words


# --- DOCX ---------------------------------------------------------------------

ALIGN = {WD_ALIGN_PARAGRAPH.LEFT: "left", WD_ALIGN_PARAGRAPH.CENTER: "centre",
         WD_ALIGN_PARAGRAPH.JUSTIFY: "justify", None: "left"}
TAB = {WD_TAB_ALIGNMENT.LEFT: "left", WD_TAB_ALIGNMENT.RIGHT: "right",
       WD_TAB_ALIGNMENT.DECIMAL: "decimal"}


def docx_paragraphs(path):
    d = docx.Document(path)
    out = []
    for p in d.paragraphs:
        f = p.paragraph_format
        twips = lambda v: 0 if v is None else v.twips
        pieces = []
        for r in p.runs:
            a = {n for n, on in (("bold", r.bold), ("italic", r.italic),
                                 ("underline", r.underline), ("strike", r.font.strike)) if on}
            pieces.append((r.text, a))
        sizes = sorted({int(r.font.size.pt * 2) if r.font.size else 24 for r in p.runs})
        out.append((p.text, dict(
            align=ALIGN.get(f.alignment, str(f.alignment)), left=twips(f.left_indent),
            right=twips(f.right_indent), first=twips(f.first_line_indent),
            spacing=f.line_spacing.twips if f.line_spacing_rule == WD_LINE_SPACING.EXACTLY
            else None,
            tabs=[(TAB.get(t.alignment, str(t.alignment)), t.position.twips) for t in f.tab_stops],
            attrs=word_attrs(pieces), size=sizes, break_before=bool(f.page_break_before))))
    return d, out


for doc in samples(args.samples):
    base = os.path.basename(doc)
    want = text_paragraphs(doc)
    d, paras = docx_paragraphs(convert(doc, "docx"))
    # A page break ends a paragraph; the text after it opens one that begins
    # a page.
    got = []
    for t, facts in paras:
        if facts["break_before"] and got:
            got[-1] += "\f" + t
        else:
            got.append(t)
    c.check(got == want,
            "%s docx: paragraphs differ from the text output: %r against %r"
            % (doc, got[:4], want[:4]))
    check_facts(doc, "docx", paras)
    c.check(d.core_properties.title == base, "%s docx: title %r" % (doc, d.core_properties.title))
    sect = d.sections[0]
    c.check((sect.page_width.twips, sect.page_height.twips, sect.left_margin.twips,
             sect.right_margin.twips) == (12240, 15840, 720, 792),
            "%s docx: the page is not letter with the text from column 5 to 79 (and half a column"
            " of room for a wider face)" % doc)
    a4, _ = docx_paragraphs(convert(doc, "docx", "--paper", "a4"))
    s = a4.sections[0]
    c.check((s.page_width.twips, s.page_height.twips, s.left_margin.twips) == (11906, 16838, 720),
            "%s docx --paper a4: page %r x %r" % (doc, s.page_width.twips, s.page_height.twips))
    fonts = d.styles.element.xpath("//w:docDefaults//w:rFonts/@w:ascii")
    c.check(fonts == ["DejaVu Sans Mono"], "%s docx: default face %r" % (doc, fonts))


# --- ODT ----------------------------------------------------------------------

def odt_styles(d):
    """style name -> {property: value} of the automatic styles."""
    styles = {}
    for s in d.automaticstyles.childNodes:
        props = {}
        tabs = []
        for p in s.childNodes:
            for (ns, name), value in p.attributes.items():
                props[name] = value
            for ts in p.childNodes:
                for t in ts.childNodes:
                    tabs.append((t.getAttrNS(STYLENS, "type"), t.getAttrNS(STYLENS, "position"),
                                 t.getAttrNS(STYLENS, "char")))
        props["tabs"] = tabs
        styles[s.getAttrNS(STYLENS, "name")] = props
    return styles


def twips(length):
    m = re.fullmatch(r"(-?[0-9.]+)in", length or "0in")
    return round(float(m.group(1)) * 1440) if m else None


def odt_pieces(node, styles, attrs, out):
    """(text, attribute set) in document order, the spans' formats applied."""
    for n in node.childNodes:
        if n.nodeType == n.TEXT_NODE:
            out.append((str(n.data), attrs))
        elif n.qname == (TEXTNS, "span"):
            p = styles.get(n.getAttrNS(TEXTNS, "style-name"), {})
            a = {x for x, on in (("bold", p.get("font-weight") == "bold"),
                                 ("italic", p.get("font-style") == "italic"),
                                 ("underline", p.get("text-underline-style") == "solid"),
                                 ("strike", p.get("text-line-through-style") == "solid")) if on}
            odt_pieces(n, styles, a, out)
        elif n.qname == (TEXTNS, "s"):
            out.append((" " * int(n.getAttrNS(TEXTNS, "c") or 1), attrs))
        elif n.qname == (TEXTNS, "tab"):
            out.append(("\t", attrs))
    return out


ODT_ALIGN = {"start": "left", "center": "centre", "justify": "justify"}
ODT_TAB = {"left": "left", "right": "right", "char": "decimal"}


def ruler_stops(tabs):
    """The ruler's stops of an ODT paragraph: the left stops every 8 columns
    (1152 twips) after the last of them are the grid a tab past the last stop
    goes to, which ODT lists since its reader counts its own grid from the
    indent."""
    for cut in range(len(tabs) + 1):
        before = tabs[cut - 1][1] if cut else 0
        grid = tabs[cut:]
        if all(k == "left" and pos == (before // 1152 + 1 + i) * 1152
               for i, (k, pos) in enumerate(grid)):
            return tabs[:cut]
    return tabs


def odt_paragraphs(path):
    d = load_odt(path)
    styles = odt_styles(d)
    out = []
    for p in d.getElementsByType(odftext.P):
        s = styles.get(p.getAttrNS(TEXTNS, "style-name"), {})
        left, first = twips(s.get("margin-left")), twips(s.get("text-indent"))
        pieces = odt_pieces(p, styles, set(), [])
        out.append((teletype.extractText(p), dict(
            align=ODT_ALIGN.get(s.get("text-align"), s.get("text-align")), left=left,
            right=twips(s.get("margin-right")), first=first,
            spacing=twips(s.get("line-height")),
            # Stops count from the paragraph's left indent.
            tabs=ruler_stops([(ODT_TAB.get(t), twips(pos) + left) for t, pos, _ in s["tabs"]]),
            attrs=word_attrs(pieces), break_before=s.get("break-before"),
            size=odt_size(p, styles))))
    return d, styles, out


def odt_size(p, styles):
    """The type sizes of the paragraph's text, in half-points."""
    sizes = set()
    for n in p.childNodes:
        fs = None
        if n.nodeType == n.ELEMENT_NODE and n.qname == (TEXTNS, "span"):
            fs = styles.get(n.getAttrNS(TEXTNS, "style-name"), {}).get("font-size")
        sizes.add(round(float(fs[:-2]) * 2) if fs else 24)
    return sorted(sizes)


for doc in samples(args.samples):
    base = os.path.basename(doc)
    want = text_paragraphs(doc)
    path = convert(doc, "odt")
    with open(path, "rb") as f:
        head = f.read(80)
    # The mimetype first, stored: its name and content at fixed offsets.
    c.check(head[30:38] == b"mimetype" and head[8:10] == b"\0\0" and
            head[38:77] == b"application/vnd.oasis.opendocument.text",
            "%s odt: the mimetype is not the first member, stored" % doc)
    d, styles, paras = odt_paragraphs(path)
    # A page break ends a paragraph; the text after it opens one that begins
    # a page.
    got, breaks = [], 0
    for t, facts in paras:
        if facts["break_before"] == "page" and got:
            got[-1] += "\f" + t
            breaks += 1
        else:
            got.append(t)
    c.check(got == want, "%s odt: paragraphs differ from the text output: %r against %r"
            % (doc, got[:4], want[:4]))
    c.check(breaks == sum(w.count("\f") for w in want), "%s odt: page breaks" % doc)
    check_facts(doc, "odt", paras)
    titles = [teletype.extractText(t) for t in d.meta.getElementsByType(dc.Title)]
    c.check(titles == [base], "%s odt: title %r" % (doc, titles))
    # Equal formats share one automatic style.
    keys = [tuple(sorted((k, str(v)) for k, v in s.items())) for s in styles.values()]
    c.check(len(keys) == len(set(keys)), "%s odt: two automatic styles are the same" % doc)
    for paper, size in (("letter", ("8.5in", "11in")), ("a4", ("8.2681in", "11.6931in"))):
        with zipfile.ZipFile(convert(doc, "odt", "--paper", paper)) as z:
            page = re.search(r'<style:page-layout-properties fo:page-width="([^"]+)" '
                             r'fo:page-height="([^"]+)"[^>]* fo:margin-left="0.5in"',
                             z.read("styles.xml").decode())
        c.check(page and page.groups() == size, "%s odt %s: page %r" % (doc, paper, page))

# A document whose every paragraph has a ruler of its own makes more
# automatic styles than the writer remembers (2,048): each paragraph still
# names a style that is there, with its own ruler's indent and stop, the
# first ruler again at the end included.
rulers = [(left, kind, col) for kind in ("L", "R", "D") for left in range(5, 35)
          for col in range(40, 71)]
rulers.append(rulers[0])
many = dx_described("".join("[ruler left=%d right=79 tabs=%s%d]\np%d[tab]tab\n" % (left, kind, col, i)
                            for i, (left, kind, col) in enumerate(rulers)),
                    os.path.join(work, "many-rulers.dx"))
d, styles, paras = odt_paragraphs(convert(many, "odt"))
names = [s.getAttrNS(STYLENS, "name") for s in d.automaticstyles.childNodes]
c.check(len(names) == len(set(names)), "many rulers odt: a style name is defined twice")
c.check(len(paras) == len(rulers), "many rulers odt: %d paragraphs, not %d"
        % (len(paras), len(rulers)))
for i, ((left, kind, col), (text, facts)) in enumerate(zip(rulers, paras)):
    want = dict(left=(left - 5) * 144, tabs=[({"L": "left", "R": "right", "D": "decimal"}[kind], (col - 5) * 144)])
    got = dict(left=facts["left"], tabs=facts["tabs"])
    if not c.check(text.replace(" ", "") == "p%d\ttab" % i and got == want, "many rulers odt: paragraph %d is %r %r"
                   ", not %r" % (i, text, got, want)):
        break


# --- PDF ----------------------------------------------------------------------

def layout_pages(text):
    """Per page, the non-blank lines as lists of (column, word)."""
    pages = []
    for page in text.split("\f"):
        lines = []
        for line in page.split("\n"):
            words = [(m.start(), m.group()) for m in re.finditer(r"[^\s\u00a0]+", line)]
            if words:
                lines.append(words)
        pages.append(lines)
    while pages and not pages[-1]:
        pages.pop()
    return pages


def bbox_pages(path):
    """The same from the PDF's word boxes: the column of a word is where its
    box begins, a column being a tenth of an inch from the left margin."""
    out = subprocess.run([POPPLER["pdftotext"], "-bbox", path, "-"],
                         capture_output=True).stdout.decode("utf-8")
    pages = []
    for page in re.findall(r"<page [^>]*>(.*?)</page>", out, re.S):
        lines = {}
        for x, y0, x2, y, word in re.findall(
                r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">'
                r"(.*?)</word>", page):
            lines.setdefault(round(float(y)), []).append(
                [float(x), float(x2), html.unescape(word), float(y) - float(y0)])
        page_lines = []
        for y in sorted(lines):
            # pdftotext splits a word where the font changes (a glyph from
            # the fallback subset): boxes that touch are one word.
            words = []
            for box in sorted(lines[y]):
                if words and abs(box[0] - words[-1][1]) < 2:
                    words[-1][1], words[-1][2] = box[1], words[-1][2] + box[2]
                else:
                    words.append(box)
            page_lines.append([(round((x - 36) / 7.2), w, (x - 36) / 7.2, h)
                               for x, _, w, h in words])
        pages.append(page_lines)
    while pages and not pages[-1]:
        pages.pop()
    return pages


def pdfinfo(path):
    out = subprocess.run([POPPLER["pdfinfo"], path], capture_output=True).stdout.decode()
    return dict(re.findall(r"^([A-Za-z ]+):\s*(.*)$", out, re.M))


for doc in samples(args.samples):
    base = os.path.basename(doc)
    path = convert(doc, "pdf")
    layout = run(args, "--to", "text", "--layout", doc).stdout.decode("utf-8")
    shown = subprocess.run([POPPLER["pdftotext"], "-layout", path, "-"],
                           capture_output=True).stdout.decode("utf-8")
    want = layout_pages(layout)
    boxes = bbox_pages(path)
    # A line in another type than the page's 12 points (another pitch) is set
    # at its true density: its words keep no column of --layout.
    height = max((h for page in boxes for line in page for _, _, _, h in line),
                 key=[h for page in boxes for line in page for _, _, _, h in line].count)
    pitched = {(p, i) for p, page in enumerate(boxes) for i, line in enumerate(page)
               if any(abs(h - height) > 0.5 for _, _, _, h in line)}

    def pitch10(pages):
        return [[line for i, line in enumerate(page) if (p, i) not in pitched]
                for p, page in enumerate(pages)]

    want = pitch10(want)
    boxes = pitch10(boxes)
    got = [[[(col, w) for col, w, _, _ in line] for line in page] for page in boxes]
    c.check(got == want, "%s pdf: the words do not stand in the columns of --layout: %r against %r"
            % (doc, got, want))
    off = [abs(x - col) for page in boxes for line in page for col, _, x, _ in line]
    c.check(off and max(off) < 0.25, "%s pdf: a word is %.2f columns off its column"
            % (doc, max(off or [0])))
    # pdftotext's own layout estimates columns from the glyph widths: the
    # same lines and words, indents within a column.
    shown_pages = pitch10(layout_pages(shown))
    c.check([[[w for _, w in l] for l in p] for p in shown_pages] ==
            [[[w for _, w in l] for l in p] for p in want] and
            all(abs(a[0][0] - b[0][0]) <= 1 for p, q in zip(shown_pages, want)
                for a, b in zip(p, q)),
            "%s pdf: pdftotext -layout differs from --layout: %r against %r"
            % (doc, shown_pages, want))
    info = pdfinfo(path)
    c.check(info.get("Pages") == str(len(layout.split("\f"))),
            "%s pdf: %s pages for %d page breaks" % (doc, info.get("Pages"), layout.count("\f")))
    c.check(info.get("Title") == base, "%s pdf: title %r" % (doc, info.get("Title")))
    c.check(info.get("Page size", "").startswith("612 x 792"), "%s pdf: not letter" % doc)
    fonts = subprocess.run([POPPLER["pdffonts"], path], capture_output=True).stdout.decode()
    rows = fonts.splitlines()[2:]
    c.check(rows and all(re.search(r"\byes\s+yes\s+yes\b", r) for r in rows)
            and all("DejaVuSansMono" in r for r in rows),
            "%s pdf: fonts not all embedded DejaVu Sans Mono:\n%s" % (doc, fonts))
    bold = [r for r in rows if "Bold" in r]
    c.check(bool(bold), "%s pdf: no bold face" % doc)

# The page length: single-spaced lines, 54 to a letter page, 58 to A4, and a
# page break beginning a page of its own.
long_doc = os.path.join(work, "long.dx")
with open(long_doc, "wb") as f:
    f.write(dx30(b"".join(b"Line %d|J" % i for i in range(1, 111))))
for paper, pages, first_of_2 in (("letter", "3", "Line 55"), ("a4", "2", "Line 59")):
    path = convert(long_doc, "pdf", "--paper", paper)
    c.check(pdfinfo(path).get("Pages") == pages, "long %s: %s pages, not %s"
            % (paper, pdfinfo(path).get("Pages"), pages))
    page2 = subprocess.run([POPPLER["pdftotext"], "-f", "2", "-l", "2", path, "-"],
                           capture_output=True).stdout.decode()
    c.check(page2.split("\n")[0] == first_of_2, "long %s: page 2 begins %r" % (paper, page2[:20]))
a4 = pdfinfo(convert(long_doc, "pdf", "--paper", "a4"))
c.check(a4.get("Page size", "").startswith("595.3 x 841.9"), "a4: %r" % a4.get("Page size"))


# Text after a right or decimal tab that overflows its stop keeps a space
# from the text before (a reader sets it straight after that text): after
# the tab, since the text starts one column on; a tab whose text fits has
# none.
overflow = dx_described(
    "[ruler left=5 spacing=single right=79 align=left tabs=16,R30,D40]\n"
    "this[tab]first[tab]right-aligned-text-too-long\n"
    "abc[tab]def[tab]1[tab]12345678901234567.5\n"
    "abc[tab]def[tab]fits[tab]1.5\n",
    os.path.join(work, "tab-overflow.dx"))
spaced = ["this\tfirst\t right-aligned-text-too-long", "abc\tdef\t1\t 12345678901234567.5",
          "abc\tdef\tfits\t1.5"]
_, paras = docx_paragraphs(convert(overflow, "docx"))
c.check([t for t, _ in paras] == spaced, "overflowing tab docx: %r" % [t for t, _ in paras])
_, _, paras = odt_paragraphs(convert(overflow, "odt"))
c.check([t for t, _ in paras] == spaced, "overflowing tab odt: %r" % [t for t, _ in paras])

# A paragraph far longer than the office writers hand on at once (they
# write it in pieces): one paragraph still, its text whole, its attributes
# where they were; the PDF draws the lines of --layout.
words = ["[b]w0[/b]"] + ["w%d" % i + ("[tab]" if i % 97 == 0 else "") for i in range(1, 6000)]
long_para = dx_described("[ruler left=5 right=79 tabs=16,R40]\n" + " ".join(words) + "\n",
                         os.path.join(work, "long-paragraph.dx"))
want = text_paragraphs(long_para)
# Past the first line a space stands before each tab: where the reader wraps
# the lines, which stop a tab meets is its own.
unspaced = lambda paras: [t.replace(" \t", "\t") for t, _ in paras]
_, paras = docx_paragraphs(convert(long_para, "docx"))
c.check(unspaced(paras) == want and paras[0][1]["attrs"].get("w0") == {"bold"}
        and paras[0][1]["attrs"].get("w5001") == set(),
        "long paragraph docx: %d paragraphs, text or attributes differ" % len(paras))
_, _, paras = odt_paragraphs(convert(long_para, "odt"))
c.check(unspaced(paras) == want and paras[0][1]["attrs"].get("w0") == {"bold"}
        and paras[0][1]["attrs"].get("w5001") == set(),
        "long paragraph odt: %d paragraphs, text or attributes differ" % len(paras))
shown = subprocess.run([POPPLER["pdftotext"], "-layout", convert(long_para, "pdf"), "-"],
                       capture_output=True).stdout.decode("utf-8")
layout = run(args, "--to", "text", "--layout", long_para).stdout.decode("utf-8")
c.check([[w for _, w in l] for p in layout_pages(shown) for l in p] ==
        [[w for _, w in l] for p in layout_pages(layout) for l in p],
        "long paragraph pdf: the lines differ from --layout")


# Memory stays bounded whatever a paragraph's length: a 16 MB paragraph (a
# whole one held would take hundreds of MB) converts in a few MB beside the
# libraries' own.
big_para = os.path.join(work, "big-paragraph.dx")
with open(big_para, "wb") as f:
    f.write(dx30(b"lorem ipsum dolor sit amet, consectetur " * ((16 << 20) // 40),
                 record=256))
MEASURE = ("import resource, subprocess, sys\n"
           "r = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
           "print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
for fmt in () if instrumented(args.dxconv) else ("docx", "odt", "pdf"):
    out = subprocess.run([sys.executable, "-c", MEASURE, args.dxconv, "--module", args.module,
                          "-q", "--to", fmt, "-o", os.path.join(work, "big." + fmt), big_para],
                         capture_output=True).stdout.split()
    rc, kb = int(out[0]), int(out[1])
    c.check(rc == 0 and kb < 32 * 1024, "16 MB paragraph to %s: exit %d, %d KB at the peak"
            % (fmt, rc, kb))


# --- Batch mode and standard output -----------------------------------------

docs = samples(args.samples)
outdir = os.path.join(work, "batch")
for fmt in ("docx", "odt", "pdf"):
    r = run(args, "--to", fmt, "-q", "-o", outdir + "/", *docs)
    c.check(r.returncode == 0, "batch %s failed: %r" % (fmt, r.stderr))
    for doc in docs:
        name = os.path.splitext(os.path.basename(doc))[0] + "." + fmt
        c.check(os.path.isfile(os.path.join(outdir, name)), "batch %s: no %s" % (fmt, name))
    out = run(args, "--to", fmt, docs[0])
    c.check(out.returncode == 0 and out.stdout.startswith(b"%PDF-" if fmt == "pdf" else b"PK\3\4"),
            "%s to standard output: %r" % (fmt, out.stdout[:8]))
    if fmt != "pdf":
        # The packages carry fixed member times: the same document, the same bytes.
        with open(os.path.join(outdir, os.path.splitext(os.path.basename(docs[0]))[0] + "." + fmt),
                  "rb") as f:
            c.check(f.read() == out.stdout, "%s: standard output differs from the file" % fmt)
r = run(args, "--to", "html", "--paper", "a4", docs[0])
c.check(r.returncode == 2 and b"--paper" in r.stderr, "--paper with html: %r" % r.stderr)
r = run(args, "--to", "pdf", "--paper", "a5", docs[0])
c.check(r.returncode == 2 and b"a5" in r.stderr, "--paper a5: %r" % r.stderr)

shutil.rmtree(work)
c.finish()
