"""The HTML output of every sample is a well-formed HTML5 page: a doctype,
every element closed in order, nothing but phrasing content inside <p>, and
the same text as the text output."""

import html.parser
import re
import shutil
import tempfile

from dxconv_testlib import Checker, generated, parse_args, run, samples, text_words

VOID = {"meta", "br", "hr", "link", "img", "input", "wbr"}
PHRASING = {"b", "i", "u", "s", "span", "br"}
KNOWN = VOID | PHRASING | {"html", "head", "title", "style", "body", "div", "p"}


class Strict(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack, self.errors, self.doctype = [], [], None
        self.text, self.in_body = [], False

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        if tag not in KNOWN:
            self.errors.append("unknown element <%s>" % tag)
        if "p" in self.stack and tag not in PHRASING:
            self.errors.append("<%s> inside <p>" % tag)
        if tag == "body":
            self.in_body = True
        # A paragraph, and a page break (a block of its own), begin a line.
        if tag == "p" or ("class", "page-break") in attrs:
            self.text.append("\n")
        if tag not in VOID:
            self.stack.append(tag)

    def handle_startendtag(self, tag, attrs):
        self.errors.append("self-closing <%s/>" % tag)

    def handle_endtag(self, tag):
        if tag in VOID:
            self.errors.append("end tag of void </%s>" % tag)
        elif not self.stack or self.stack[-1] != tag:
            self.errors.append("</%s> closes %r" % (tag, self.stack[-1:]))
        else:
            self.stack.pop()

    def handle_data(self, data):
        if self.in_body and self.stack and self.stack[-1] != "style":
            self.text.append(data)



def points(style, prop):
    m = re.search(r"(?:^|;)%s:([0-9.]+)pt" % prop, style)
    return float(m.group(1)) if m else None


def chars(style, prop):
    m = re.search(r"(?:^|;)%s:(-?[0-9]+)ch" % prop, style)
    return int(m.group(1)) if m else 0


STYLE = re.compile(r'<(p|span)(?: style="([^"]*)")?>')

args = parse_args(__doc__)
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-html-")
for doc in samples(args.samples) + generated(work):
    r = run(args, "--to", "html", doc)
    c.check(r.returncode == 0, "%s: dxconv failed" % doc)
    page = r.stdout.decode("utf-8")
    p = Strict()
    p.feed(page)
    p.close()
    c.check(p.doctype == "DOCTYPE html", "%s: doctype %r" % (doc, p.doctype))
    c.check(not p.errors, "%s: %s" % (doc, p.errors[:5]))
    c.check(not p.stack, "%s: left open %r" % (doc, p.stack))
    c.check('<meta charset="utf-8">' in page, "%s: declares UTF-8" % doc)
    # No line over another: no line height below the page's 12 points, and
    # type larger than that on a line as tall as the type.  No text left of
    # the page's area: a first line never starts before the margin.
    line = 12  # the line height of the paragraph the type is in
    for tag, style in STYLE.findall(page):
        lh, fs = points(style, "line-height"), points(style, "font-size")
        c.check(lh is None or lh >= 12, "%s: lines drawn over each other: %s" % (doc, style))
        if tag == "span":
            c.check(fs is None or fs <= max(line, lh or 0),
                    "%s: type taller than its line: %s" % (doc, style))
        if tag == "p":
            line = lh or 12
            c.check(chars(style, "margin-left") >= 0 and
                    chars(style, "margin-left") + chars(style, "text-indent") >= 0,
                    "%s: text left of the page's area: %s" % (doc, style))
    # The page carries the text of the document, word for word.
    c.same_words("".join(p.text).replace("\f", " ").split(), text_words(args, doc),
                 "%s: the page's text" % doc)
shutil.rmtree(work)
c.finish()
