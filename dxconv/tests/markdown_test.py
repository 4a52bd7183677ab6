"""Markdown (CommonMark, and CommonMark with GitHub's tables) and pandoc's
document model, read back as their users read them: cmark renders the
CommonMark, pandoc reads the GitHub flavour and the JSON model.  For every
sample and generated document: the same words in the same order as the
text output (nothing lost, glued or turned into markup), tab tables read
as tables, pandoc reads the JSON with no warning, writes it to DOCX, EPUB
and HTML, and gives the same JSON back."""

import html.parser
import json
import os
import shutil
import subprocess
import sys
import tempfile

from dxconv_testlib import SKIP, Checker, dx_described, generated, parse_args, run, samples, text_words

args = parse_args(__doc__)
if not shutil.which("cmark") or not shutil.which("pandoc"):
    print("SKIP: cmark and pandoc are needed (Debian packages cmark, pandoc)")
    sys.exit(SKIP)
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-markdown-")


class HtmlText(html.parser.HTMLParser):
    """The text of an HTML page, and the elements it holds."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts, self.tags = [], set()

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        if tag in ("br", "p", "td", "th", "tr", "hr"):
            self.parts.append(" ")

    def handle_endtag(self, tag):
        if tag in ("p", "td", "th"):
            self.parts.append(" ")

    def handle_data(self, data):
        self.parts.append(data)


def cmark_html(markdown):
    out = subprocess.run(["cmark", "--unsafe"], input=markdown, stdout=subprocess.PIPE, check=True)
    page = HtmlText()
    page.feed(out.stdout.decode("utf-8"))
    return "".join(page.parts).split(), page.tags


def ast_words(node, out):
    """The words of a pandoc document: Str, with Space and line breaks
    between them; raw blocks and attributes are not text."""
    if isinstance(node, dict):
        t = node.get("t")
        if t == "Str":
            out.append(("w", node["c"]))
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(("s", None))
        elif t in ("RawBlock", "RawInline"):
            return
        elif t in ("Para", "Plain"):
            out.append(("s", None))
            ast_words(node.get("c"), out)
            out.append(("s", None))
        elif "c" in node:
            ast_words(node["c"], out)
    elif isinstance(node, list):
        for x in node:
            ast_words(x, out)


def words_of(doc_json):
    parts = []
    ast_words(doc_json["blocks"], parts)
    text = "".join(" " if kind == "s" else w for kind, w in parts)
    return text.split()


def block_types(doc_json):
    return {b["t"] for b in doc_json["blocks"]}


def pandoc(*argv, data):
    return subprocess.run(["pandoc", *argv], input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)


def check_document(doc, want_table=False):
    name = os.path.basename(doc)
    words = text_words(args, doc)
    md = run(args, "--to", "markdown", doc)
    c.check(md.returncode == 0, "%s: --to markdown exits %d" % (name, md.returncode))
    got, tags = cmark_html(md.stdout)
    c.same_words(got, words, "%s: cmark's rendering of --to markdown" % name)
    stray = tags & {"h1", "h2", "h3", "ol", "ul", "li", "a", "code", "pre", "img", "blockquote"}
    c.check(not stray, "%s: markdown turned text into markup: %s" % (name, sorted(stray)))
    if want_table:
        c.check("table" in tags, "%s: markdown's table not rendered as a table by cmark" % name)

    gfm = run(args, "--to", "gfm", doc)
    read = pandoc("-f", "gfm", "-t", "json", data=gfm.stdout)
    c.check(read.returncode == 0 and not read.stderr, "%s: pandoc -f gfm: %s" % (name, read.stderr[:200]))
    gfm_doc = json.loads(read.stdout)
    c.same_words(words_of(gfm_doc), words, "%s: pandoc's reading of --to gfm" % name)
    if want_table:
        c.check("Table" in block_types(gfm_doc), "%s: gfm table not read as a table by pandoc" % name)

    model = run(args, "--to", "pandoc", doc)
    c.check(model.returncode == 0, "%s: --to pandoc exits %d" % (name, model.returncode))
    ours = json.loads(model.stdout)
    c.same_words(words_of(ours), words, "%s: the words of --to pandoc" % name)
    back = pandoc("-f", "json", "-t", "json", data=model.stdout)
    c.check(back.returncode == 0 and not back.stderr, "%s: pandoc -f json: %s" % (name, back.stderr[:200]))
    c.check(json.loads(back.stdout) == ours, "%s: pandoc -f json -t json changes the document" % name)
    if want_table:
        c.check("Table" in block_types(ours), "%s: --to pandoc has no Table" % name)
    for fmt, ext in (("docx", "docx"), ("epub", "epub"), ("html", "html")):
        out = os.path.join(work, "%s.%s" % (name, ext))
        r = pandoc("-f", "json", "-s", "-o", out, data=model.stdout)
        c.check(r.returncode == 0 and not r.stderr and os.path.getsize(out) > 0,
                "%s: pandoc -f json -t %s: %s" % (name, fmt, r.stderr[:200]))


def check_markup_escaped():
    """Text that looks like markup stays text in every flavour."""
    lines = [
        "# not a heading", "1. not a list", "2) nor this", "- not a bullet", "+ nor this",
        "=== not an underline", "> not a quote", "*stars* _under_ [[link](x) <b>tag</b> `code`",
        "a [raw 7C] pipe [raw 7C] row", "~~tilde~~ &amp; \\back\\ ![[img](y)", "    four spaces in", "***",
    ]
    doc = dx_described("\n".join(lines) + "\n", os.path.join(work, "markup.dx"))
    words = text_words(args, doc)
    got, tags = cmark_html(run(args, "--to", "markdown", doc).stdout)
    c.same_words(got, words, "markup-like text through cmark")
    c.check(tags <= {"p", "br"}, "markup-like text became markup: %s" % sorted(tags - {"p", "br"}))
    gfm = json.loads(pandoc("-f", "gfm", "-t", "json",
                            data=run(args, "--to", "gfm", doc).stdout).stdout)
    c.check(block_types(gfm) == {"Para"}, "gfm: markup-like text became %s" % sorted(block_types(gfm)))
    c.same_words(words_of(gfm), words, "markup-like text through pandoc -f gfm")


def check_attributes():
    """Attributes become emphasis, the spaces around them outside it."""
    doc = dx_described("plain [b]bold[/b] and [a10]it[/a10]alic, [u]under lined[/u] [a11]gone[/a11].\n",
                       os.path.join(work, "attrs.dx"))
    model = json.loads(run(args, "--to", "pandoc", doc).stdout)
    inlines = model["blocks"][0]["c"]
    kinds = [x["t"] for x in inlines]
    for t in ("Strong", "Emph", "Underline", "Strikeout"):
        c.check(t in kinds, "--to pandoc: no %s in %s" % (t, kinds))
    gfm = json.loads(pandoc("-f", "gfm", "-t", "json",
                            data=run(args, "--to", "gfm", doc).stdout).stdout)
    got = [x["t"] for x in gfm["blocks"][0]["c"]]
    for t in ("Strong", "Emph", "Strikeout"):
        c.check(t in got, "--to gfm read by pandoc: no %s in %s" % (t, got))


for sample in samples(args.samples):
    check_document(sample, want_table=os.path.basename(sample).startswith("letter"))
for doc in generated(work):
    check_document(doc)
check_markup_escaped()
check_attributes()
shutil.rmtree(work, ignore_errors=True)
sys.exit(1 if c.failures else 0)
