"""The HTML output of every sample is a well-formed HTML5 page: a doctype,
every element closed in order, nothing but phrasing content inside <p>, and
the same text as the text output."""

import html.parser
from dxconv_testlib import Checker, parse_args, run, samples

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
        if tag == "p":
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


args = parse_args(__doc__)
c = Checker()
for doc in samples(args.samples):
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
    # The page carries the text of the document, word for word.
    words = "".join(p.text).replace("\f", " ").split()
    text = run(args, "--to", "text", doc).stdout.decode("utf-8").split()
    first = next((i for i, (a, b) in enumerate(zip(words, text)) if a != b),
                 min(len(words), len(text)))
    c.check(words == text, "%s: the page's text differs from the text output at word %d: "
            "%r against %r" % (doc, first, words[first:first + 5], text[first:first + 5]))
c.finish()
