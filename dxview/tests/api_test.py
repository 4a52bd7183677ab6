#!/usr/bin/env python3
"""dxview's JSON API against a running server on the loopback address:
ranges, pages and jumps give exactly the paragraphs of dxconv's HTML of the
same document, checkpoints resumed in any order agree, names that leave the
root and files that are no DX documents are refused with their status, and
only GET is served."""

import argparse
import base64
import concurrent.futures
import html
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dxview_testlib import Server, html_paragraphs  # noqa: E402

# A fixed creation date, so that a PDF from the server and one from dxconv
# compare byte for byte (both inherit it).
os.environ.setdefault("SOURCE_DATE_EPOCH", "567993600")

ARGS = None


def setUpModule():
    global ROOT, OUTSIDE, SERVER, EXPECTED
    ROOT = tempfile.mkdtemp(prefix="dxview-root-")
    OUTSIDE = tempfile.mkdtemp(prefix="dxview-outside-")
    for name in ("letter-30.dx", "letter-31.dx", "features-30.dx", "features-31.dx", "README.md"):
        shutil.copy(os.path.join(ARGS.samples, name), ROOT)
    # Two generated documents of a few hundred checkpoints each.
    for gen in (30, 31):
        subprocess.run([sys.executable, ARGS.dxwrite, "--generate", "typical", "--gen", str(gen),
                        "--size", "600000", "--seed", str(gen), "-o", os.path.join(ROOT, "big-%d.dx" % gen)],
                       check=True, stdout=subprocess.DEVNULL)
    os.mkdir(os.path.join(ROOT, "sub"))
    shutil.copy(os.path.join(ARGS.samples, "letter-30.dx"), os.path.join(ROOT, "sub", "inner.dx"))
    shutil.copy(os.path.join(ARGS.samples, "letter-31.dx"), os.path.join(OUTSIDE, "secret.dx"))
    os.symlink(os.path.join(OUTSIDE, "secret.dx"), os.path.join(ROOT, "out-abs.dx"))
    os.symlink("../" + os.path.basename(OUTSIDE) + "/secret.dx", os.path.join(ROOT, "out-rel.dx"))
    os.symlink("letter-31.dx", os.path.join(ROOT, "in-rel.dx"))
    os.mkfifo(os.path.join(ROOT, "pipe.dx"))
    # A generation-3.0 document whose second record length is out of range.
    with open(os.path.join(ARGS.samples, "letter-30.dx"), "rb") as f:
        data = bytearray(f.read())
    first = data[118] | data[119] << 8
    data[120 + first] = 0xFF
    data[121 + first] = 0xFF
    with open(os.path.join(ROOT, "damaged-30.dx"), "wb") as f:
        f.write(data)
    with open(os.path.join(ARGS.samples, "letter-31.dx"), "rb") as f:
        letter = f.read()
    with open(os.path.join(ROOT, "trailing-31.dx"), "wb") as f:
        f.write(letter + b"lost words " * 9090 + b"0123456789")

    EXPECTED = {}
    for name in ("letter-30.dx", "letter-31.dx", "features-30.dx", "features-31.dx",
                 "big-30.dx", "big-31.dx"):
        out = subprocess.run([ARGS.dxconv, "--module", ARGS.module, "--to", "html",
                              os.path.join(ROOT, name)], capture_output=True, check=True)
        EXPECTED[name] = [text_of(p, tab_fill=True) for p in html_paragraphs(out.stdout.decode())]
    # Small checkpoint distances and a small index, so that the generated
    # documents have many checkpoints and their index is thinned.
    SERVER = Server(ARGS.dxview, ARGS.module, ROOT, "--index-distance", "2048",
                    "--index-checkpoints", "64")


def tearDownModule():
    SERVER.stop()
    shutil.rmtree(ROOT)
    shutil.rmtree(OUTSIDE)


def text_of(markup, tab_fill=False):
    """The text of a paragraph's markup.  dxconv's HTML fills an underlined
    tab's gap with no-break spaces, and writes a tab past the right indent
    as a line end (tab_fill): the tab they stand for."""
    if tab_fill:
        markup = re.sub(r'<span class="tab" style="[^"]*">(&nbsp;)*</span>', "\t", markup)
        body, end = markup.rsplit("</p>", 1)
        markup = body.replace("\n", "\t") + "</p>" + end
    return html.unescape(re.sub(r"<[^>]*>", "", markup))


def columns_of(markup):
    """The lines of a paragraph's markup as --layout writes them: each
    character at the column its line's indent, the text before it and the
    gaps' widths put it (a document in pitch 10: a character a column)."""
    lines = []
    for m in re.finditer(r'<span class="ln"( style="[^"]*")?>(.*?)(?=<span class="ln"|</p>)', markup):
        indent = re.search(r"padding-left:([0-9.]+)ch", m.group(1) or "")
        col = float(indent.group(1)) if indent else 0.0
        cells = {}
        for t in re.finditer(r'<span class="g[^"]*"(?: style="width:([0-9.]+)ch")?>.*?</span>|<[^>]*>|&[^;]+;|[^<&]', m.group(2)):
            if t.group(0).startswith('<span class="g'):
                col += float(t.group(1) or 0)
            elif not t.group(0).startswith("<"):
                cells[round(col)] = html.unescape(t.group(0))
                col += 1
        width = max(cells) + 1 if cells else 0
        lines.append("".join(cells.get(c, " ") for c in range(width)).rstrip())
        # A taller line (wider spacing): --layout's blank lines.
        height = re.search(r"height:([0-9.]+)pt", m.group(1) or "")
        twips = round(float(height.group(1)) * 20) if height else 240
        lines += [""] * ((twips + 120) // 240 - 1)
    return lines


def all_by_ranges(name, count):
    got, start = [], 0
    for _ in range(10000):
        r = SERVER.ready("/api/range", doc=name, **{"from": start, "count": count})
        for i, p in enumerate(r["paragraphs"]):
            assert p["n"] == start + i, (p["n"], start + i)
        got += [text_of(p["html"]) for p in r["paragraphs"]]
        start = r["next"]
        if r["end"]:
            return got
    raise AssertionError("no end")


def all_by_pages(name):
    got, numbers, page = [], [], 0
    for _ in range(100000):
        frm = 0
        while True:
            r = SERVER.ready("/api/page", doc=name, page=page, **{"from": frm})
            got += [text_of(p["html"]) for p in r["paragraphs"]]
            numbers += [p["page"] for p in r["paragraphs"]]
            assert all(p["page"] == page for p in r["paragraphs"])
            if not r["cut"]:
                break
            frm = r["next"]
        if r["end"]:
            return got, numbers
        page += 1
    raise AssertionError("no end")


class RangePasses(unittest.TestCase):
    """The longest of these tests: ctest runs it as a test of its own
    (dxview.api.ranges), beside the rest."""

    def test_ranges_give_the_paragraphs_of_a_straight_pass(self):
        # The passes are read side by side, each on connections of its own:
        # the server answers them at once, and a pass of one paragraph a
        # request through the large documents takes a while.
        passes = [(name, count) for name in EXPECTED for count in (1, 7, 500)]
        with concurrent.futures.ThreadPoolExecutor(len(passes)) as pool:
            got = list(pool.map(lambda p: all_by_ranges(*p), passes))
        for (name, count), paragraphs in zip(passes, got):
            with self.subTest(name=name, count=count):
                self.assertEqual(paragraphs, EXPECTED[name])


class Paragraphs(unittest.TestCase):
    def test_pages_cover_the_document_in_order(self):
        for name, want in EXPECTED.items():
            with self.subTest(name=name):
                got, numbers = all_by_pages(name)
                self.assertEqual(got, want)
                self.assertEqual(numbers, sorted(numbers))
                # The last page is answered once the pass has read to the
                # end; the pass marks its index complete just after, when
                # it has judged the document's damage.
                for _ in range(300):
                    doc = SERVER.json("/api/doc", doc=name)
                    if doc["index"]["complete"]:
                        break
                    time.sleep(0.01)
                self.assertTrue(doc["index"]["complete"])
                self.assertEqual(doc["index"]["pages"], numbers[-1] + 1)
                self.assertEqual(doc["index"]["paragraphs"], len(want))

    def test_jumps_in_any_order_agree_with_a_straight_pass(self):
        rng = random.Random(16)
        for name in ("big-30.dx", "big-31.dx", "features-31.dx"):
            want = EXPECTED[name]
            _, pages = all_by_pages(name)
            idx = SERVER.ready("/api/page", doc=name, page="last")["index"]
            if name.startswith("big"):
                # The index was thinned: fewer checkpoints, farther apart.
                self.assertLessEqual(idx["checkpoints"], 64)
                self.assertGreater(idx["distance"], 2048)
            starts = [rng.randrange(len(want)) for _ in range(60)] + [0, len(want) - 1]
            rng.shuffle(starts)
            for s in starts:
                count = rng.randrange(1, 40)
                r = SERVER.ready("/api/range", doc=name, **{"from": s, "count": count})
                with self.subTest(name=name, start=s, count=count):
                    self.assertEqual([text_of(p["html"]) for p in r["paragraphs"]], want[s:s + count])
                    # The pages a reading resumed from a checkpoint counts
                    # are those of a straight pass.
                    self.assertEqual([p["page"] for p in r["paragraphs"]], pages[s:s + count])
                    self.assertEqual(r["end"], s + count >= len(want))

    @unittest.skipUnless(shutil.which("pdfinfo") and shutil.which("pdftotext"), "needs poppler-utils")
    def test_pages_are_the_pdf_downloads_pages(self):
        # The same number of pages as the PDF, and each page's first
        # paragraph begins on that page of the PDF.
        for name in ("big-30.dx", "big-31.dx", "features-31.dx", "letter-30.dx"):
            with self.subTest(name=name):
                _, _, pdf = SERVER.get("/api/download", doc=name, format="pdf")
                path = os.path.join(OUTSIDE, name + ".pdf")
                with open(path, "wb") as f:
                    f.write(pdf)
                info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
                total = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
                doc = SERVER.ready("/api/info", doc=name)
                self.assertEqual(doc["index"]["pages"], total)
                for k in sorted({0, total // 3, total // 2, total - 1}):
                    r = SERVER.ready("/api/page", doc=name, page=k)
                    if not r["paragraphs"]:
                        continue  # a page that only goes on with the paragraph before
                    text = text_of(r["paragraphs"][0]["html"])
                    words = " ".join(text.split()[:3])
                    on_page = subprocess.run(["pdftotext", "-layout", "-f", str(k + 1), "-l", str(k + 1), path, "-"],
                                             capture_output=True, text=True, check=True).stdout
                    self.assertIn(words, " ".join(on_page.split()), "page %d of %d" % (k + 1, total))

    def test_lines_are_the_laid_out_texts_lines(self):
        # Every line of every paragraph holds the characters of the same
        # line of dxconv --layout at its columns (documents set in pitch 10,
        # where a character takes a column in both).
        for name in ("letter-30.dx", "letter-31.dx", "big-30.dx", "big-31.dx"):
            with self.subTest(name=name):
                out = subprocess.run([ARGS.dxconv, "--module", ARGS.module, "--info",
                                      os.path.join(ROOT, name)], capture_output=True, check=True)
                self.assertEqual(json.loads(out.stdout)["stats"]["pitches"], [])
                want = subprocess.run([ARGS.dxconv, "--module", ARGS.module, "--layout",
                                       os.path.join(ROOT, name)], capture_output=True, check=True)
                want = want.stdout.decode().replace("\f\n", "")  # page breaks: the pages' own
                want = [line.rstrip() for line in want.split("\n")[:-1]]
                got, start = [], 0
                while True:
                    r = SERVER.ready("/api/range", doc=name, **{"from": start, "count": 500})
                    for p in r["paragraphs"]:
                        got += columns_of(p["html"])
                    start = r["next"]
                    if r["end"]:
                        break
                self.assertEqual(got, want)

    def test_a_no_break_space_in_a_large_type_shows_no_type_of_its_own(self):
        # It shows nothing: set in its 120-point type it would raise its
        # 12-point line over the next one.
        path = os.path.join(ROOT, "large-space.dx")
        subprocess.run([sys.executable, ARGS.dxwrite, "-o", path, "-"], check=True,
                       input=b"A word and a no-break space [hpitch 1][special 6][hpitch 10]\n"
                             b"[hpitch 1]Big[hpitch 10]\n")
        try:
            r = SERVER.ready("/api/range", doc="large-space.dx", **{"from": 0, "count": 2})
            first, second = (p["html"] for p in r["paragraphs"])
            self.assertNotIn("font-size", first)
            self.assertIn("\u00a0", html.unescape(text_of(first)))
            self.assertIn("font-size:120pt", second)  # a character keeps its type
        finally:
            os.remove(path)

    def test_a_page_read_from_any_paragraph_is_the_same_page(self):
        name = "big-31.dx"
        full, pages = all_by_pages(name)
        rng = random.Random(5)
        for n in rng.sample(range(len(full)), 30):
            r = SERVER.ready("/api/page", doc=name, page=pages[n], **{"from": n})
            self.assertEqual(r["paragraphs"][0]["n"], n)
            want = [full[i] for i in range(n, len(full)) if pages[i] == pages[n]]
            self.assertEqual([text_of(p["html"]) for p in r["paragraphs"]], want[:len(r["paragraphs"])])

    def test_last_page_and_percentages(self):
        name = "big-30.dx"
        _, pages = all_by_pages(name)
        last = SERVER.ready("/api/page", doc=name, page="last")
        self.assertEqual(last["page"], pages[-1])
        self.assertTrue(last["end"])
        places = [SERVER.ready("/api/locate", doc=name, percent=p) for p in (0, 25, 50, 75, 100)]
        self.assertEqual(places[0]["paragraph"], 0)
        self.assertEqual(places[-1]["page"], pages[-1])
        self.assertEqual([p["page"] for p in places], sorted(p["page"] for p in places))
        self.assertLess(abs(places[2]["page"] - pages[-1] / 2), pages[-1] / 10 + 2)

    def test_a_request_beyond_its_bound_is_cut_and_continued(self):
        name = "big-31.dx"
        r = SERVER.ready("/api/range", doc=name, **{"from": 0, "count": 100000})
        self.assertTrue(r["cut"])
        self.assertEqual(len(r["paragraphs"]), 500)
        self.assertEqual(r["next"], 500)
        self.assertEqual(all_by_ranges(name, 100000), EXPECTED[name])

    def test_find_next_and_previous(self):
        name = "big-31.dx"
        texts = [p.lower() for p in EXPECTED[name]]
        word = "shipment"
        hits = [i for i, t in enumerate(texts) if word in t]
        self.assertGreater(len(hits), 3)
        got, at = [], 0
        for _ in range(len(hits) + 1):
            r = SERVER.ready("/api/find", doc=name, q="ShipMent", dir="next", **{"from": at})
            if r["end"]:
                break
            self.assertTrue(r["found"], r)
            got.append(r["paragraph"])
            at = r["paragraph"] + 1
        self.assertEqual(got, hits)
        back = SERVER.ready("/api/find", doc=name, q=word, dir="prev", **{"from": hits[-1]})
        self.assertEqual(back["paragraph"], hits[-2])
        none = SERVER.ready("/api/find", doc=name, q=word, dir="prev", **{"from": hits[0]})
        self.assertTrue(none["end"])
        self.assertFalse(none["found"])

    def test_count_every_occurrence_in_pieces(self):
        # Overlapping occurrences count ("aa" twice in "aaa"), letters without
        # regard to case; a bound-cut count goes on from `next`.
        name = "big-30.dx"
        texts = [t.lower() for t in EXPECTED[name]]
        for word in ("shipment", "e", "an"):
            want = sum(len(re.findall("(?=" + re.escape(word) + ")", t)) for t in texts)
            total, at, end = 0, 0, False
            for _ in range(10000):
                r = SERVER.ready("/api/count", doc=name, q=word.upper(), **{"from": at})
                total += r["hits"]
                at = r["next"]
                if r["end"]:
                    end = True
                    break
            self.assertTrue(end)
            self.assertEqual(total, want, word)
        # A range: the paragraphs before the fifth hit paragraph hold the hits before it.
        hits = [i for i, t in enumerate(texts) if "shipment" in t]
        r = SERVER.ready("/api/count", doc=name, q="shipment", **{"from": 0, "to": hits[4]})
        self.assertEqual(r["hits"], sum(texts[i].count("shipment") for i in hits[:4]))
        self.assertEqual(r["next"], hits[4])
        self.assertEqual(SERVER.get("/api/count", doc=name, q="")[0], 400)

    def test_downloads_are_dxconv_outputs(self):
        # The formats this build lacks, by the lines of dxconv --version
        # ("PDF output was not built: install ...").
        version = subprocess.run([ARGS.dxconv, "--module", ARGS.module, "--version"],
                                 capture_output=True, text=True, check=True).stdout
        NOT_BUILT = {line.split()[0]: line.strip() for line in version.splitlines()
                     if "output was not built" in line}
        # PDFs carry their creation date: SOURCE_DATE_EPOCH fixes it for both.
        names = set()
        for fmt, argv in (("text", []), ("layout", ["--layout"]), ("html", ["--to", "html"]),
                          ("markdown", ["--to", "markdown"]), ("gfm", ["--to", "gfm"]),
                          ("pandoc", ["--to", "pandoc"]),
                          ("rtf", ["--to", "rtf"]), ("trace", ["--to", "trace"]),
                          ("docx", ["--to", "docx"]), ("odt", ["--to", "odt"]),
                          ("pdf", ["--to", "pdf"])):
            with self.subTest(fmt=fmt):
                status, headers, body = SERVER.get("/api/download", doc="big-30.dx", format=fmt)
                if fmt.upper() in NOT_BUILT:  # a build without it says what to install
                    self.assertEqual(status, 501)
                    self.assertIn(NOT_BUILT[fmt.upper()], body.decode())
                    continue
                self.assertEqual(status, 200)
                self.assertIn("attachment", headers["content-disposition"])
                names.add(re.search(r'filename="([^"]+)"', headers["content-disposition"]).group(1))
                want = subprocess.run([ARGS.dxconv, "--module", ARGS.module, *argv,
                                       os.path.join(ROOT, "big-30.dx")], capture_output=True,
                                      check=True).stdout
                self.assertEqual(body, want)
        self.assertEqual(len(names), 11, "every format has a name of its own: %s" % sorted(names))
        for name in ("big-30.txt", "big-30.layout.txt", "big-30.md", "big-30.gfm.md",
                     "big-30.pandoc.json"):
            self.assertIn(name, names)
        # The PDF to print is shown in the browser, the same bytes.
        _, headers, body = SERVER.get("/api/download", doc="big-30.dx", format="pdf", inline="1")
        self.assertTrue(headers["content-disposition"].startswith("inline"))
        self.assertTrue(body.startswith(b"%PDF"))


class Refusals(unittest.TestCase):
    CASES = [
        # (name, status)
        ("../" + "etc/passwd", 403),
        ("sub/../letter-31.dx", 403),
        ("/etc/passwd", 403),
        ("./letter-31.dx", 403),
        ("sub//inner.dx", 403),
        ("out-abs.dx", 403),
        ("out-rel.dx", 403),
        ("no-such.dx", 404),
        ("sub/no-such.dx", 404),
        ("README.md", 415),
        ("pipe.dx", 415),
        ("sub", 415),
        ("in-rel.dx", 200),
        ("sub/inner.dx", 200),
    ]

    def test_names_that_leave_the_root_or_are_no_documents(self):
        for name, status in self.CASES:
            for route in ("/api/doc", "/api/range", "/api/download"):
                with self.subTest(name=name, route=route):
                    got, _, body = SERVER.get(route, doc=name, format="text")
                    self.assertEqual(got, status, body[:200])
                    if status != 200:
                        self.assertIn("error", json.loads(body))

    def test_percent_encoded_traversal(self):
        for target in ("/api/doc?doc=%2e%2e%2fetc%2fpasswd", "/api/doc?doc=%2E%2E/%2E%2E/etc/passwd",
                       "/api/doc?doc=sub%2f%2e%2e%2fletter-31.dx", "/api/doc?doc=%2fetc%2fpasswd",
                       "/api/doc?doc=letter-31.dx%00.txt"):
            with self.subTest(target=target):
                status, _, _ = SERVER.request("GET", target)
                self.assertEqual(status, 403)
        status, _, _ = SERVER.request("GET", "/%2e%2e/%2e%2e/etc/passwd")
        self.assertEqual(status, 404)

    def test_only_get(self):
        for method in ("POST", "PUT", "DELETE", "PATCH", "OPTIONS"):
            for target in ("/", "/api/library", "/api/doc?doc=letter-31.dx"):
                with self.subTest(method=method, target=target):
                    status, headers, _ = SERVER.request(method, target, {"Content-Length": "0"})
                    self.assertEqual(status, 405)
                    self.assertEqual(headers.get("allow"), "GET, HEAD")

    def test_foreign_host_header(self):
        status, _, _ = SERVER.request("GET", "/api/library", {"Host": "dx.example.org"})
        self.assertEqual(status, 403)
        status, _, _ = SERVER.request("GET", "/api/library", {"Host": "localhost:%d" % SERVER.port})
        self.assertEqual(status, 200)

    def test_host_check_whatever_the_bind(self):
        # The names served: the loopback names, the bound address and those
        # allowed; any other name (a page rebound to this address) is refused.
        for bind, extra, served, refused in (
                ("127.0.0.2", [], ["127.0.0.2", "localhost", "127.0.0.1"], ["dx.example.org"]),
                ("0.0.0.0", [], ["localhost", "127.0.0.1", "0.0.0.0"], ["rebound.example.org",
                                                                       "192.0.2.7"]),
                ("0.0.0.0", ["--allow-host", "Viewer.LAN"], ["viewer.lan", "VIEWER.lan"],
                 ["other.lan", "viewer.lan.example.org"])):
            with self.subTest(bind=bind, extra=extra):
                with Server(ARGS.dxview, ARGS.module, ROOT, "--bind", bind, *extra) as s:
                    status, _, _ = s.get("/api/library")
                    self.assertEqual(status, 200, "the printed address %s" % s.address)
                    for name in served:
                        for host in (name, "%s:%d" % (name, s.port)):
                            status, _, _ = s.request("GET", "/api/library", {"Host": host})
                            self.assertEqual(status, 200, host)
                    for name in refused:
                        for host in (name, "%s:%d" % (name, s.port)):
                            status, _, _ = s.request("GET", "/api/library", {"Host": host})
                            self.assertEqual(status, 403, host)
        for bad in ("a.lan:80", "a b", "", "x/y"):
            r = subprocess.run([ARGS.dxview, "--allow-host", bad], capture_output=True)
            self.assertEqual(r.returncode, 2, bad)

    def test_malformed_parameters(self):
        for params in ({"from": "-1"}, {"from": "x"}, {"count": "1e3"}, {}):
            with self.subTest(params=params):
                p = dict(params)
                if params:
                    p["doc"] = "letter-31.dx"
                status, _, _ = SERVER.get("/api/range", **p)
                self.assertEqual(status, 400)
        for params in ({"page": "first"}, {"percent": "101"}):
            status, _, _ = SERVER.get("/api/page" if "page" in params else "/api/locate",
                                      doc="letter-31.dx", **params)
            self.assertEqual(status, 400)


class Library(unittest.TestCase):
    def test_every_file_is_listed_with_its_kind(self):
        lib = SERVER.json("/api/library")
        kinds = {f["name"]: f["status"] for f in lib["files"]}
        self.assertEqual(kinds["letter-31.dx"], "dx")
        self.assertEqual(kinds["sub/inner.dx"], "dx")
        self.assertEqual(kinds["README.md"], "not-dx")
        self.assertEqual(kinds["out-abs.dx"], "refused")
        self.assertEqual(kinds["out-rel.dx"], "refused")
        self.assertEqual(kinds["pipe.dx"], "not-dx")
        self.assertEqual(kinds["damaged-30.dx"], "damaged")
        self.assertEqual(kinds["in-rel.dx"], "dx")
        entry = next(f for f in lib["files"] if f["name"] == "letter-30.dx")
        self.assertEqual(entry["generation"], "3.0")
        self.assertEqual(entry["size"], os.path.getsize(os.path.join(ROOT, "letter-30.dx")))

    def test_a_name_that_is_not_utf8_is_listed_and_opened_by_its_bytes(self):
        raw = os.path.join(os.fsencode(ROOT), b"caf\xe9.dx")
        shutil.copy(os.path.join(ARGS.samples, "letter-31.dx"), raw)
        try:
            lib = SERVER.json("/api/library")
            entry = next(f for f in lib["files"] if f.get("nameBytes"))
            self.assertEqual(base64.b64decode(entry["nameBytes"]), b"caf\xe9.dx")
            self.assertEqual(entry["name"], "caf\ufffd.dx")
            doc = SERVER.json("/api/doc", doc="\0" + entry["nameBytes"])
            self.assertEqual(doc["name"], "caf\ufffd.dx")
            self.assertEqual(base64.b64decode(doc["nameBytes"]), b"caf\xe9.dx")
            status, _, _ = SERVER.get("/api/doc", doc="\0not base64!")
            self.assertEqual(status, 400)
        finally:
            os.remove(raw)

    def test_a_cut_library_lists_the_first_names(self):
        # More files than the library lists (5,000): the first by name,
        # whatever order the folders give them in, a subfolder's among them.
        root = tempfile.mkdtemp(prefix="dxview-many-")
        try:
            names = ["f%05d.dx" % i for i in range(5100)] + ["a/z.dx", "g/a.dx"]
            random.Random(21).shuffle(names)
            for name in names:
                os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                open(os.path.join(root, name), "wb").close()
            with Server(ARGS.dxview, ARGS.module, root) as s:
                lib = s.json("/api/library")
            self.assertEqual([f["name"] for f in lib["files"]], sorted(names)[:5000])
            self.assertTrue(lib["truncated"])
        finally:
            shutil.rmtree(root)

    def test_a_complete_index_reaches_the_size_and_no_further(self):
        # The stream counts its reads at the end of the data as bytes; the
        # index position is a place in the document all the same.
        for name in ("letter-30.dx", "letter-31.dx", "big-30.dx", "big-31.dx"):
            with self.subTest(name=name):
                r = SERVER.ready("/api/info", doc=name)
                self.assertTrue(r["index"]["complete"])
                self.assertEqual(r["index"]["position"], os.path.getsize(os.path.join(ROOT, name)))

    def test_a_document_changed_under_its_index_is_not_read_from_it(self):
        # Changed in place with its time kept, so that the server still
        # holds its index: the checkpoints carry the document's print, and
        # a reading from them is refused with the reason.
        name = "changing-31.dx"
        path = os.path.join(ROOT, name)
        shutil.copy(os.path.join(ROOT, "big-31.dx"), path)
        try:
            info = SERVER.ready("/api/info", doc=name)
            paragraphs = info["info"]["paragraphs"]
            ok = SERVER.ready("/api/range", doc=name, **{"from": paragraphs // 2, "count": 2})
            self.assertEqual(ok["warning"], "")
            st = os.stat(path)
            with open(path, "r+b") as f:
                f.seek(st.st_size - 100)
                tail = f.read(1)
                f.seek(st.st_size - 100)
                f.write(bytes([tail[0] ^ 0x20]))
            os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))
            r = SERVER.json("/api/range", doc=name, **{"from": paragraphs // 2, "count": 2})
            self.assertEqual(r["paragraphs"], [])
            self.assertIn("a checkpoint of another document", r["warning"])
        finally:
            os.remove(path)

    def test_info_figures(self):
        r = SERVER.ready("/api/info", doc="letter-31.dx")
        self.assertEqual(r["info"]["paragraphs"], len(EXPECTED["letter-31.dx"]))
        lib = SERVER.json("/api/library")
        entry = next(f for f in lib["files"] if f["name"] == "letter-31.dx")
        self.assertEqual(entry["info"], r["info"])

    def test_infos_of_several_documents_in_one_answer(self):
        # In the order asked: each document's figures, or why it has none;
        # a name by its bytes too.  More than 64 names is refused.
        raw = os.path.join(os.fsencode(ROOT), b"na\xefve.dx")
        shutil.copy(os.path.join(ARGS.samples, "letter-30.dx"), raw)
        try:
            names = ["letter-31.dx", "no-such.dx", "\0" + base64.b64encode(b"na\xefve.dx").decode(),
                     "README.md", "big-30.dx", "\0not base64!"]
            for _ in range(100):
                r = SERVER.json("/api/infos", doc=names)["infos"]
                if not any(i.get("pending") for i in r):
                    break
            self.assertEqual(len(r), len(names))
            self.assertEqual(r[0]["info"], SERVER.ready("/api/info", doc="letter-31.dx")["info"])
            self.assertEqual((r[1]["status"], r[3]["status"], r[5]["status"]), (404, 415, 400))
            self.assertEqual(r[2]["info"]["paragraphs"], len(EXPECTED["letter-30.dx"]))
            self.assertEqual(r[4]["info"]["paragraphs"], len(EXPECTED["big-30.dx"]))
            status, _, _ = SERVER.get("/api/infos", doc=["no-%d.dx" % i for i in range(65)])
            self.assertEqual(status, 400)
        finally:
            os.remove(raw)

    def test_a_damaged_document_shows_what_decodes_with_a_warning(self):
        # Damage in the first 4 KiB is said at once; once the index has read
        # the whole document, the host library's findings over all of it,
        # and the library marks the file with them.  The text after an end
        # marker lies far beyond the first bytes.
        r = SERVER.ready("/api/range", doc="damaged-30.dx", **{"from": 0, "count": 500})
        self.assertGreater(len(r["paragraphs"]), 0)
        self.assertIn("record framing", r["index"]["warning"])
        for name, said in (("damaged-30.dx", "broken record framing: a record length of 65535 at byte "),
                           ("trailing-31.dx", "100000 bytes of text after the end marker")):
            with self.subTest(name=name):
                r = SERVER.ready("/api/info", doc=name)
                self.assertIn(said, r["index"]["warning"])
                self.assertIn(said, "; ".join(r["info"]["warnings"]))
                entry = next(f for f in SERVER.json("/api/library")["files"] if f["name"] == name)
                self.assertEqual((entry["status"], entry["reason"]), ("damaged", r["index"]["warning"]))


class OutputFailures(unittest.TestCase):
    def test_a_download_that_cannot_be_made_is_an_error(self):
        # DOCX and ODT are built in the temporary folder: without one the
        # answer is an error that says why, never an empty file.
        missing = os.path.join(OUTSIDE, "missing")
        with Server(ARGS.dxview, ARGS.module, ROOT, env={"TMPDIR": missing}) as s:
            for fmt in ("docx", "odt"):
                with self.subTest(fmt=fmt):
                    status, _, body = s.get("/api/download", doc="letter-31.dx", format=fmt)
                    self.assertEqual(status, 500, body[:200])
                    error = json.loads(body)["error"]
                    self.assertIn("temporary folder", error)
                    self.assertIn(missing, error)
            status, _, body = s.get("/api/download", doc="letter-31.dx", format="text")
            self.assertEqual((status, body.count(b"\n") > 5), (200, True))

    def test_a_pdf_without_its_face_is_an_error(self):
        conf = os.path.join(OUTSIDE, "no-fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?>\n<fontconfig></fontconfig>\n')
        with Server(ARGS.dxview, ARGS.module, ROOT, env={"FONTCONFIG_FILE": conf}) as s:
            status, _, body = s.get("/api/download", doc="letter-31.dx", format="pdf")
            self.assertEqual(status, 500, body[:200])
            self.assertIn("DejaVu Sans Mono, is not installed", json.loads(body)["error"])


class Bounds(unittest.TestCase):
    def test_least_recently_used_documents_are_dropped(self):
        with Server(ARGS.dxview, ARGS.module, ROOT, "--max-docs", "2") as s:
            for name in ("letter-30.dx", "letter-31.dx", "features-30.dx", "features-31.dx"):
                s.ready("/api/range", doc=name, **{"from": 0, "count": 3})
                self.assertLessEqual(s.json("/api/status")["documents"], 2)
            again = s.ready("/api/range", doc="letter-30.dx", **{"from": 0, "count": 500})
            self.assertEqual([text_of(p["html"]) for p in again["paragraphs"]], EXPECTED["letter-30.dx"])
            self.assertTrue(s.alive())


class BackgroundPass(unittest.TestCase):
    """The background index pass works for the reader of the document: it
    stops, at a paragraph, when the reader leaves it, opens another or
    nobody asks for it, and goes on from there when it is asked for again."""

    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="dxview-pass-")
        # Long enough that its pass takes seconds: 40 MB.
        cls.long = os.path.join(cls.root, "long.dx")
        subprocess.run([sys.executable, ARGS.dxwrite, "--generate", "typical", "--gen", "31",
                        "--size", "40000000", "--seed", "5", "-o", cls.long],
                       check=True, stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(ARGS.samples, "letter-31.dx"), cls.root)
        out = subprocess.run([ARGS.dxconv, "--module", ARGS.module, "--info", cls.long],
                             capture_output=True, check=True)
        cls.info = json.loads(out.stdout)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root)

    @staticmethod
    def index_of(server, name):
        """The index as /api/status shows it (which asks for no document)."""
        for i in server.json("/api/status")["indexes"]:
            if i["name"] == name:
                return i
        raise AssertionError("%s is not open" % name)

    def assert_stopped(self, server):
        time.sleep(0.3)  # the pass stops at its next paragraph
        before = self.index_of(server, "long.dx")
        time.sleep(1.0)
        after = self.index_of(server, "long.dx")
        self.assertFalse(after["complete"])
        self.assertFalse(after["indexing"])
        self.assertEqual(before["position"], after["position"])
        self.assertLess(after["position"], self.info["size"])

    def assert_goes_on_to_the_end(self, server):
        # Asked for again: the pass goes on from where it stopped; the
        # index it finishes counts the pages and figures of a straight pass.
        for _ in range(1200):
            d = server.json("/api/doc", doc="long.dx")
            if d["index"]["complete"]:
                break
            time.sleep(0.1)
        self.assertTrue(d["index"]["complete"])
        self.assertEqual(d["index"]["pages"], self.info["pages"])
        self.assertEqual(d["index"]["paragraphs"], self.info["stats"]["paragraphs"])
        last = server.ready("/api/page", doc="long.dx", page="last")
        self.assertEqual(last["page"], self.info["pages"] - 1)
        self.assertTrue(last["end"])

    def test_the_reader_leaves(self):
        with Server(ARGS.dxview, ARGS.module, self.root) as s:
            s.ready("/api/page", doc="long.dx", page=0)
            self.assertEqual(s.json("/api/leave", doc="long.dx"), {})
            self.assert_stopped(s)
            # Leaving a document that is not open opens nothing.
            self.assertEqual(s.json("/api/leave", doc="letter-31.dx"), {})
            self.assertEqual(s.json("/api/status")["documents"], 1)
            self.assert_goes_on_to_the_end(s)

    def test_the_reader_opens_another_document(self):
        with Server(ARGS.dxview, ARGS.module, self.root) as s:
            s.ready("/api/page", doc="long.dx", page=0)
            s.ready("/api/range", doc="letter-31.dx", **{"from": 0, "count": 5})
            self.assert_stopped(s)
            self.assert_goes_on_to_the_end(s)

    def test_nobody_asks(self):
        # No background pass at all: only the requests move the index.
        with Server(ARGS.dxview, ARGS.module, self.root, "--index-idle", "0") as s:
            s.ready("/api/page", doc="long.dx", page=0)
            self.assert_stopped(s)
            page = s.ready("/api/page", doc="long.dx", page="last")
            self.assertEqual(page["page"], self.info["pages"] - 1)


def main():
    global ARGS
    p = argparse.ArgumentParser()
    p.add_argument("--dxview", required=True)
    p.add_argument("--dxconv", required=True)
    p.add_argument("--module", required=True)
    p.add_argument("--dxwrite", required=True, help="tools/dxwrite.py, the document writer")
    p.add_argument("--samples", required=True)
    p.add_argument("--without", action="append", default=[], metavar="CLASS",
                   help="leave out this class of tests (another ctest runs it)")
    ARGS, rest = p.parse_known_args()
    if ARGS.without and not [a for a in rest if not a.startswith("-")]:
        # Every other class of this file, by name.
        rest += sorted(n for n, c in globals().items()
                       if isinstance(c, type) and issubclass(c, unittest.TestCase)
                       and n not in ARGS.without)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=1)


if __name__ == "__main__":
    main()
