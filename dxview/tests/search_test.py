#!/usr/bin/env python3
"""dxview's library search against a running server: the hits of a
full-text index (dxgrep --index) over documents of both generations, the
hits dxgrep --in gives, those outside the root left out; a hit opened at its
paragraph from the index's checkpoint gives that paragraph's text and, once
the document's own index has passed it, exactly the markup and page of a
straight pass; a document changed since it was indexed is listed as stale
and its hits are refused; an index that cannot be used is refused at the
start; --build-index builds one in the cache folder and keeps it up to date."""

import argparse
import base64
import html
import json
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dxview_testlib import Server, html_paragraphs  # noqa: E402

ARGS = None
ODD = b"caf\xe9.dx"  # a name that is not UTF-8


def text_of(markup):
    return html.unescape(re.sub(r"<[^>]*>", "", markup))


def dxgrep(*args, check=True):
    return subprocess.run([ARGS.dxgrep, "--module", ARGS.module, *args], capture_output=True,
                          check=check)


def write_register(path, entries, word_at):
    """A long document of numbered entries, `word_at` holding the rare word
    Zanzibar: its paragraphs lie far into the document."""
    lines = ["[ruler left=5 spacing=single right=72 align=justify tabs=10,R50,D66]"]
    for i in range(1, entries + 1):
        lines += ["Entry %d of the register, in which the clerk wrote down each parcel." % i, ""]
        if i == word_at:
            lines += ["The parcel for Zanzibar went by the last boat of the year.", ""]
    desc = path + ".dxt"
    with open(desc, "w") as f:
        f.write("\n".join(lines) + "\n")
    subprocess.run([sys.executable, ARGS.dxwrite, desc, "-o", path], check=True,
                   stdout=subprocess.DEVNULL)
    os.remove(desc)


def setUpModule():
    global TMP, ROOT, OUTSIDE, DB, EXPECTED, SERVER
    TMP = tempfile.mkdtemp(prefix="dxview-search-")
    ROOT = os.path.join(TMP, "root")
    OUTSIDE = os.path.join(TMP, "outside")
    os.makedirs(os.path.join(ROOT, "sub"))
    os.mkdir(OUTSIDE)
    for name in ("letter-30.dx", "letter-31.dx", "features-30.dx", "features-31.dx", "README.md"):
        shutil.copy(os.path.join(ARGS.samples, name), ROOT)
    shutil.copy(os.path.join(ARGS.samples, "letter-31.dx"), os.path.join(ROOT, "sub", "inner.dx"))
    shutil.copy(os.path.join(ARGS.samples, "letter-30.dx"),
                os.path.join(os.fsencode(ROOT), ODD))
    shutil.copy(os.path.join(ARGS.samples, "letter-31.dx"), os.path.join(OUTSIDE, "secret.dx"))
    # Bytes after the end marker: damaged, searched all the same.
    with open(os.path.join(ARGS.samples, "letter-30.dx"), "rb") as f:
        letter = f.read()
    with open(os.path.join(ROOT, "trailing-30.dx"), "wb") as f:
        f.write(letter + b"words after the end " * 200)
    write_register(os.path.join(ROOT, "register.dx"), 60000, 59990)
    EXPECTED = {}
    for name in ("letter-30.dx", "letter-31.dx", "features-30.dx", "features-31.dx", "register.dx"):
        out = subprocess.run([ARGS.dxconv, "--module", ARGS.module, "--to", "html",
                              os.path.join(ROOT, name)], capture_output=True, check=True)
        EXPECTED[name] = html_paragraphs(out.stdout.decode())
    DB = os.path.join(TMP, "index.db")
    dxgrep("--index", DB, ROOT, OUTSIDE)
    SERVER = Server(ARGS.dxview, ARGS.module, ROOT, "--index", DB)


def tearDownModule():
    SERVER.stop()
    shutil.rmtree(TMP)


def status_of(server, path, **params):
    status, _, body = server.get(path, **params)
    return status, json.loads(body)


def grep_hits(query):
    """(path bytes, paragraph from 1) of dxgrep --in's answer, best first."""
    out = dxgrep("--json", "--in", DB, query, check=False).stdout
    hits = []
    for line in out.splitlines():
        e = json.loads(line)
        if e["type"] == "match":
            d = e["data"]
            path = base64.b64decode(d["pathBytes"]) if "pathBytes" in d else d["path"]["text"].encode()
            if not hits or hits[-1] != (path, d["paragraph"]):
                hits.append((path, d["paragraph"]))
    return hits


def name_of(hit):
    if hit.get("nameBytes"):
        return base64.b64decode(hit["nameBytes"])
    return hit["name"].encode()


class Search(unittest.TestCase):
    def test_hits_are_the_index_hits_below_the_root_best_first(self):
        for query in ("Director", "Okonkwo", '"Fenwick Engineering"', "warehou*",
                      "NEAR(order confirm, 8)", "Director NOT Harwick", "Zanzibar"):
            with self.subTest(query=query):
                r = SERVER.json("/api/search", q=query)
                got = [(name_of(h), h["paragraph"] + 1) for h in r["hits"]]
                root = os.fsencode(ROOT) + b"/"
                want = [(p[len(root):], n) for p, n in grep_hits(query) if p.startswith(root)]
                outside = [p for p, _ in grep_hits(query) if not p.startswith(root)]
                self.assertEqual(got, want)
                self.assertEqual(r["outside"], len(outside))
                self.assertEqual(r["stale"], [])
        # The letter's name in the root and outside: the secret copy is left out.
        r = SERVER.json("/api/search", q="Director")
        self.assertEqual(r["outside"], 1)
        names = sorted(name_of(h) for h in r["hits"])
        self.assertEqual(names, sorted([b"letter-30.dx", b"letter-31.dx", b"sub/inner.dx",
                                        b"trailing-30.dx", ODD]))
        # The snippet is the paragraph's text, the query's word marked.
        for h in r["hits"]:
            self.assertEqual([(p["text"], p["mark"]) for p in h["snippet"]], [("Director", True)])
        z = SERVER.json("/api/search", q="zanzibar")["hits"][0]
        self.assertEqual("".join(p["text"] for p in z["snippet"]),
                         "The parcel for Zanzibar went by the last boat of the year.")
        self.assertEqual([p["text"] for p in z["snippet"] if p["mark"]], ["Zanzibar"])

    def test_the_limit_keeps_the_best(self):
        every = SERVER.json("/api/search", q="the")["hits"]
        two = SERVER.json("/api/search", q="the", limit=2)["hits"]
        self.assertGreater(len(every), 2)
        self.assertEqual([h["id"] for h in two], [h["id"] for h in every[:2]])

    def test_a_wrong_query_or_parameter_says_why(self):
        for params, status, said in [
                ({"q": 'a(b'}, 400, "syntax error"),
                ({"q": '"open'}, 400, "invalid"),
                ({"q": ""}, 400, "q is a full-text query"),
                ({"q": "x", "limit": "0"}, 400, "limit"),
                ({"q": "x", "limit": "many"}, 400, "limit")]:
            with self.subTest(params=params):
                got, body = status_of(SERVER, "/api/search", **params)
                self.assertEqual(got, status)
                self.assertIn(said, body["error"])
        state = SERVER.json("/api/search")
        self.assertEqual((state["enabled"], state["building"]), (True, False))
        self.assertEqual(state["documents"], 9)  # the 8 in the root and the one outside


class OpenAHit(unittest.TestCase):
    def hit(self, query):
        return SERVER.json("/api/search", q=query)["hits"][0]

    def test_every_paragraph_opens_at_its_place(self):
        # Every paragraph of the small documents, read from the index's
        # checkpoint (start=index): the paragraph itself and those after it.
        con = sqlite3.connect(DB)
        for name in ("letter-30.dx", "letter-31.dx", "features-30.dx", "features-31.dx"):
            path = os.path.join(ROOT, name).encode()
            first, count = con.execute("SELECT first_paragraph, paragraphs FROM documents WHERE path = ?",
                                       (path,)).fetchone()
            want = EXPECTED[name]
            self.assertEqual(count, len(want))
            for n in range(count):
                r = SERVER.json("/api/hit", id=first + n, count=3, start="index")
                with self.subTest(name=name, paragraph=n):
                    self.assertFalse(r["exact"])
                    self.assertEqual((r["name"], r["paragraph"]), (name, n))
                    self.assertEqual([p["n"] for p in r["paragraphs"]], list(range(n, min(n + 3, count))))
                    self.assertEqual([text_of(p["html"]) for p in r["paragraphs"]],
                                     [text_of(h) for h in want[n:n + 3]])
                    self.assertEqual(r["end"], n + 3 >= count)
        con.close()

    def test_a_hit_far_into_a_long_document_opens_without_reading_up_to_it(self):
        with Server(ARGS.dxview, ARGS.module, ROOT, "--index", DB) as s:
            h = s.json("/api/search", q="Zanzibar")["hits"][0]
            n = len(EXPECTED["register.dx"])
            self.assertGreater(h["paragraph"], n - 30)
            r = s.json("/api/hit", id=h["id"], count=5)
            # The document's own index had not got there: nothing before the
            # hit was read for it.
            self.assertFalse(r["exact"])
            self.assertLess(r["index"]["position"], os.path.getsize(os.path.join(ROOT, "register.dx")) // 2)
            self.assertEqual([p["n"] for p in r["paragraphs"]], list(range(h["paragraph"], h["paragraph"] + 5)))
            # Further on, from the index's checkpoint of a later paragraph.
            more = s.json("/api/hit", id=h["id"], **{"from": r["next"], "count": 100})
            self.assertEqual([p["n"] for p in more["paragraphs"]], list(range(r["next"], n)))
            self.assertTrue(more["end"])
            # Their text and markup are those of the viewer's straight pass:
            # the ruler's justification is the one in force (the module
            # repeats the ruler, the alignment comes from the checkpoint).
            straight = s.ready("/api/range", doc="register.dx", **{"from": h["paragraph"], "count": 100})
            self.assertEqual([p["html"] for p in r["paragraphs"] + more["paragraphs"]],
                             [p["html"] for p in straight["paragraphs"]])
            self.assertEqual([text_of(p["html"]) for p in more["paragraphs"]],
                             [text_of(x) for x in EXPECTED["register.dx"][r["next"]:]])
            # Once the document's own index is complete: the same paragraphs
            # on their pages.
            s.ready("/api/page", doc="register.dx", page="last")
            exact = s.json("/api/hit", id=h["id"], count=5)
            self.assertTrue(exact["exact"])
            self.assertEqual([p["html"] for p in exact["paragraphs"]], [p["html"] for p in r["paragraphs"]])
            page = exact["paragraphs"][0]["page"]
            on_page = s.ready("/api/page", doc="register.dx", page=page)
            self.assertIn(h["paragraph"], [p["n"] for p in on_page["paragraphs"]])

    def test_once_indexed_a_hit_is_a_straight_pass(self):
        for name in ("features-30.dx", "letter-31.dx"):
            SERVER.ready("/api/info", doc=name)  # the document's own index complete
            r = SERVER.json("/api/range", doc=name, count=500)
            con = sqlite3.connect(DB)
            first, = con.execute("SELECT first_paragraph FROM documents WHERE path = ?",
                                 (os.path.join(ROOT, name).encode(),)).fetchone()
            con.close()
            for n in range(len(EXPECTED[name])):
                got = SERVER.json("/api/hit", id=first + n, count=2)
                with self.subTest(name=name, paragraph=n):
                    self.assertTrue(got["exact"])
                    self.assertEqual([(p["n"], p["page"], p["html"]) for p in got["paragraphs"]],
                                     [(p["n"], p["page"], p["html"]) for p in r["paragraphs"][n:n + 2]])

    def test_a_name_that_is_not_utf8_opens_by_its_bytes(self):
        hits = [h for h in SERVER.json("/api/search", q="Okonkwo")["hits"] if name_of(h) == ODD]
        self.assertEqual(len(hits), 2)  # the address and the greeting
        r = SERVER.json("/api/hit", id=min(hits, key=lambda h: h["paragraph"])["id"])
        self.assertEqual(name_of(r), ODD)
        self.assertEqual(text_of(r["paragraphs"][0]["html"]).strip(), "Mrs J. Okonkwo")

    def test_hits_that_cannot_be_opened_are_refused(self):
        con = sqlite3.connect(DB)
        secret, = con.execute(
            "SELECT p.id FROM paragraphs p JOIN documents d ON d.id = p.document WHERE d.path = ?",
            (os.path.join(OUTSIDE, "secret.dx").encode(),)).fetchone()
        last, = con.execute("SELECT max(id) FROM paragraphs").fetchone()
        con.close()
        letter = self.hit("Director")
        for params, status, said in [
                ({"id": secret}, 403, "not below the root"),
                ({"id": last + 1}, 404, "no paragraph"),
                ({"id": letter["id"], "from": 5000}, 404, "paragraphs, not"),
                ({"id": "x"}, 400, "id is"),
                ({"id": "-3"}, 400, "id is"),
                ({"id": letter["id"], "count": "lots"}, 400, "count")]:
            with self.subTest(params=params):
                got, body = status_of(SERVER, "/api/hit", **params)
                self.assertEqual(got, status, body)
                self.assertIn(said, body["error"])


class Changes(unittest.TestCase):
    def test_a_changed_document_is_stale_and_its_hits_refused(self):
        tmp = tempfile.mkdtemp(prefix="dxview-stale-")
        try:
            root = os.path.join(tmp, "root")
            os.mkdir(root)
            for name in ("letter-30.dx", "letter-31.dx"):
                shutil.copy(os.path.join(ARGS.samples, name), root)
            db = os.path.join(tmp, "index.db")
            dxgrep("--index", db, root)
            with Server(ARGS.dxview, ARGS.module, root, "--index", db) as s:
                hits = {h["name"]: h for h in s.json("/api/search", q="Director")["hits"]}
                # The same bytes at a new place: an edit that moved the
                # paragraph (a line put in before it).
                path = os.path.join(root, "letter-31.dx")
                with open(path, "rb") as f:
                    data = f.read()
                with open(path, "wb") as f:
                    f.write(data[:200] + b"A line put in. " + data[200:])
                r = s.json("/api/search", q="Director")
                stale = {h["name"]: h for h in r["hits"]}
                self.assertEqual(r["stale"], ["letter-31.dx"])
                self.assertTrue(stale["letter-31.dx"]["stale"])
                self.assertEqual(stale["letter-31.dx"]["snippet"], [])
                self.assertFalse(stale["letter-30.dx"]["stale"])
                got, body = status_of(s, "/api/hit", id=hits["letter-31.dx"]["id"])
                self.assertEqual(got, 409)
                self.assertIn("changed since it was indexed", body["error"])
                # A document gone: stale too, and not found.
                os.remove(os.path.join(root, "letter-30.dx"))
                r = s.json("/api/search", q="Director")
                self.assertEqual(sorted(r["stale"]), ["letter-30.dx", "letter-31.dx"])
                got, _ = status_of(s, "/api/hit", id=hits["letter-30.dx"]["id"])
                self.assertEqual(got, 404)
        finally:
            shutil.rmtree(tmp)

    def test_build_index_builds_in_the_cache_and_follows_changes(self):
        tmp = tempfile.mkdtemp(prefix="dxview-build-")
        try:
            root = os.path.join(tmp, "root")
            os.mkdir(root)
            shutil.copy(os.path.join(ARGS.samples, "letter-31.dx"), root)
            cache = os.path.join(tmp, "cache")
            with Server(ARGS.dxview, ARGS.module, root, "--build-index",
                        env={"XDG_CACHE_HOME": cache}) as s:
                built = lambda: not s.json("/api/search")["building"]  # noqa: E731
                wait_for(built)
                files = os.listdir(os.path.join(cache, "dxview"))
                self.assertTrue(any(re.fullmatch(r"library-[0-9a-f]{16}\.db", f) for f in files), files)
                h = s.json("/api/search", q="Director")["hits"]
                self.assertEqual([x["name"] for x in h], ["letter-31.dx"])
                # A new document and a changed one: the search that meets the
                # change asks for the index to be brought up to date.
                shutil.copy(os.path.join(ARGS.samples, "letter-30.dx"), os.path.join(root, "new.dx"))
                path = os.path.join(root, "letter-31.dx")
                with open(path, "rb") as f:
                    data = f.read()
                with open(path, "wb") as f:
                    f.write(data[:200] + b"A line put in. " + data[200:])
                self.assertEqual(s.json("/api/search", q="Director")["stale"], ["letter-31.dx"])
                wait_for(lambda: not s.json("/api/search", q="Director")["stale"] and built())
                h = {x["name"]: x for x in s.json("/api/search", q="Director")["hits"]}
                self.assertEqual(sorted(h), ["letter-31.dx", "new.dx"])
                r = s.json("/api/hit", id=h["letter-31.dx"]["id"])
                self.assertEqual(text_of(r["paragraphs"][0]["html"]).strip(), "Director")
        finally:
            shutil.rmtree(tmp)


def wait_for(cond, seconds=60):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if cond():
            return
        time.sleep(0.05)
    raise AssertionError("not within %d s" % seconds)


class Refusals(unittest.TestCase):
    def start(self, *args):
        return subprocess.run([ARGS.dxview, "--root", ROOT, "--port", "0", *args],
                              capture_output=True, timeout=60, env=dict(os.environ, DXFILTER_MODULE=ARGS.module))

    def test_an_index_that_cannot_be_used_is_refused_at_the_start(self):
        tmp = tempfile.mkdtemp(prefix="dxview-refuse-")
        try:
            text = os.path.join(tmp, "notes.db")
            with open(text, "wb") as f:
                f.write(b"these are notes, not an index\n" * 100)
            other = os.path.join(tmp, "other.db")
            shutil.copy(DB, other)
            con = sqlite3.connect(other)
            con.execute("PRAGMA user_version = 9")
            con.close()
            module = os.path.join(tmp, "module.db")
            shutil.copy(DB, module)
            con = sqlite3.connect(module)
            con.execute("UPDATE meta SET value = 'another module' WHERE key = 'module'")
            con.commit()
            con.close()
            for args, said in [((text,), "not a dxgrep index"),
                               ((other,), "version 9"),
                               ((module,), "another filter module"),
                               ((os.path.join(tmp, "none.db"),), "No such file")]:
                with self.subTest(args=args):
                    r = self.start("--index", *args)
                    self.assertEqual(r.returncode, 2)
                    self.assertIn(said, r.stderr.decode())
        finally:
            shutil.rmtree(tmp)

    def test_without_an_index_the_search_says_how_to_get_one(self):
        with Server(ARGS.dxview, ARGS.module, ROOT) as s:
            self.assertFalse(s.json("/api/search")["enabled"])
            got, body = status_of(s, "/api/search", q="Director")
            self.assertEqual(got, 404)
            self.assertIn("--index", body["error"])


if __name__ == "__main__":
    p = argparse.ArgumentParser()
    p.add_argument("--dxview", required=True)
    p.add_argument("--dxgrep", required=True)
    p.add_argument("--dxconv", required=True)
    p.add_argument("--module", required=True)
    p.add_argument("--dxwrite", required=True)
    p.add_argument("--samples", required=True)
    ARGS, rest = p.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
