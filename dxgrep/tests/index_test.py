#!/usr/bin/env python3
"""The full-text index: built from a tree of documents of both generations,
damaged copies, other files and odd names, it answers the hits a plain
search finds, ranked; it is updated by size, time and content, tells of
stale documents and reads them again, refuses other versions and damaged
files, and an interrupted build leaves whole documents only."""

import os
import shutil
import signal
import sqlite3
import struct
import subprocess
import tempfile
import time

from dxgrep_testlib import Checks, dx_files, json_events, json_hits, make_tree, parse_args, run, write


def unpack(packed):
    """The states table's packing: a count of zeros, a count of other
    bytes, those bytes, until 444 are made."""
    out = bytearray()
    i = 0
    while i + 1 < len(packed):
        zeros, lits = packed[i], packed[i + 1]
        out += bytes(zeros) + packed[i + 2:i + 2 + lits]
        i += 2 + lits
    assert len(out) == 444, len(out)
    return bytes(out)


def ranked(stdout):
    """(rank, path, page, line) of each match event, in order."""
    out = []
    for e in json_events(stdout):
        if e["type"] == "match":
            d = e["data"]
            out.append((d["rank"], d["path"].get("text"), d["page_number"], d["line_number"]))
    return out


def main():
    args = parse_args()
    c = Checks()
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "archive")
        make_tree(args, root)
        db = os.path.join(tmp, "index.db")
        r = run(args, "--index", db, root)
        c.check(r.returncode == 0 and b"12 documents added" in r.stderr, "first build", r.stderr)

        # The index answers the hits a plain search finds, word for word.
        for word in ("order", "payment", "Director", "memo", "wrapped"):
            plain = json_hits(run(args, "--json", "-w", "-i", word, root).stdout)
            r = run(args, "--json", "--in", db, word)
            got = json_hits(r.stdout)
            c.check(r.returncode == 0 and got == plain, "the index's hits of %r" % word,
                    "only index: %s; only search: %s" % (sorted(got - plain)[:3], sorted(plain - got)[:3]))

        # Phrases (a wrapped one too), prefixes, NEAR and boolean queries.
        wrap = os.path.join(root, "wrap.dx")
        for query, want in (('"wrapped phrase"', {(wrap, 1, 1), (wrap, 1, 2)}),
                            ("wrap*", {(wrap, 1, 1)}),
                            ("NEAR(wrapped across, 2)", {(wrap, 1, 1), (wrap, 1, 2)}),
                            ("NEAR(searching across, 2)", set()),
                            ("second AND paragraph", {(wrap, 1, 3)}),
                            ("wrapped NOT second", {(wrap, 1, 1)})):
            got = {(p.decode(), page, line) for p, page, line, _ in
                   json_hits(run(args, "--json", "--in", db, query).stdout)}
            c.check(got == want, "query %s" % query, sorted(got))
        r = run(args, "--in", db, "-m", "1", "Director")
        c.check(r.stdout.count(b"\n") == 1 and b":1:30:Director" in r.stdout, "-m keeps the best",
                r.stdout)

        # Ranking: BM25, the paragraph that says it most first.
        rankdir = os.path.join(tmp, "rank")
        write(os.path.join(rankdir, "once.dx"),
              args.dx.write_document("alpha beta gamma delta epsilon zeta eta theta\n"))
        write(os.path.join(rankdir, "thrice.dx"),
              args.dx.write_document("alpha alpha alpha beta\n"))
        rdb = os.path.join(tmp, "rank.db")
        run(args, "--index", rdb, rankdir)
        order = ranked(run(args, "--json", "--in", rdb, "alpha").stdout)
        c.check([os.path.basename(p) for _, p, _, _ in order] == ["thrice.dx", "once.dx"] and
                [r for r, _, _, _ in order] == [1, 2], "ranked by BM25", order)

        # The documented schema, read as another program would: a 452-byte
        # checkpoint per paragraph (8 bytes in the row, the rest packed in
        # states), the first taken where the body starts (position 118),
        # each later one further on; a document's paragraphs in one run of ids.
        con = sqlite3.connect(db)
        cps = {}
        for doc, number, head, tail in con.execute(
                "SELECT p.document, p.number, p.head, s.tail FROM paragraphs p "
                "JOIN states s ON s.id = p.state ORDER BY p.id"):
            cps.setdefault(doc, []).append((number, head + unpack(tail)))
        c.check(all(len(cp) == 452 for v in cps.values() for _, cp in v), "452 bytes each")
        c.check(all(v[0][0] == 1 and struct.unpack("<I", v[0][1][:4])[0] == 118 for v in cps.values()),
                "the first checkpoint at the body's start")
        c.check(all([n for n, _ in v] == list(range(1, len(v) + 1)) and
                     all(struct.unpack("<I", a[:4]) < struct.unpack("<I", b[:4])
                         for (_, a), (_, b) in zip(v, v[1:])) for v in cps.values()),
                "paragraphs numbered, their checkpoints further on each")
        bad = con.execute("SELECT count(*) FROM documents d WHERE d.paragraphs != "
                          "(SELECT count(*) FROM paragraphs p WHERE p.document = d.id AND "
                          "p.id BETWEEN d.first_paragraph AND d.first_paragraph + d.paragraphs - 1)"
                          ).fetchone()[0]
        c.check(bad == 0, "every document's paragraphs are there")
        names = {row[0] for row in con.execute("SELECT path FROM documents")}
        c.check(os.path.join(os.fsencode(root), b"latin-\xe9t\xe9") in names and
                not any(n.endswith((b"notes.txt", b"picture.dx", b"empty.dx")) for n in names),
                "names as exact bytes; other files left out")
        con.close()

        # Updates: nothing to do; a change of content; a touch; a removal.
        r = run(args, "--index", db, root)
        c.check(b"0 documents added, 0 changed, 12 unchanged, 0 removed" in r.stderr, "a second run",
                r.stderr)
        write(wrap, args.dx.write_document("Nothing of the kind now, only novel words.\n"))
        os.utime(os.path.join(root, "letter-31.dx"))
        os.remove(os.path.join(root, "gen", "plain-31.dx"))
        r = run(args, "--index", db, root)
        c.check(b"0 documents added, 1 changed, 10 unchanged, 1 removed" in r.stderr, "an update",
                r.stderr)
        c.check(run(args, "--in", db, '"wrapped phrase"').returncode == 1, "the old text is gone")
        r = run(args, "--in", db, "novel")
        c.check(r.returncode == 0 and b"wrap.dx:1:1:Nothing" in r.stdout, "the new text is found",
                r.stdout)

        # A document changed since it was indexed: told, read again, shown
        # where it now says it.
        letter = os.path.join(root, "letter-30.dx")
        shutil.copy(os.path.join(root, "gen", "typical-30.dx"), letter)
        r = run(args, "--json", "--in", db, "memo")
        c.check(b"letter-30.dx: changed since it was indexed; read again" in r.stderr, "stale told",
                r.stderr)
        plain = json_hits(run(args, "--json", "-w", "-i", "memo", root).stdout)
        c.check(json_hits(r.stdout) == plain, "stale document's hits where they are now")

        # Bad input: a wrong query says where; other versions, other
        # databases, other files and damaged indexes are refused.
        for query, said in [('NEAR(a b', b"fts5: syntax error"), ('"open', b"unterminated string"),
                            ('nosuch: word', b"no such column")]:
            r = run(args, "--in", db, query)
            c.check(r.returncode == 2 and b"is invalid: " + said in r.stderr and
                    b"Try 'dxgrep --help'" in r.stderr, "an invalid query: " + query, r.stderr)
        other = os.path.join(tmp, "other.db")
        con = sqlite3.connect(other)
        con.execute("CREATE TABLE t(x)")
        con.commit()
        con.close()
        before = open(other, "rb").read()
        for argv in (["--index", other, root], ["--in", other, "memo"]):
            r = run(args, *argv)
            c.check(r.returncode == 2 and b"not a dxgrep index" in r.stderr, "another database", argv)
        c.check(open(other, "rb").read() == before, "another database left as it was")
        junk = write(os.path.join(tmp, "junk.db"), b"not a database at all, " * 200)
        r = run(args, "--in", junk, "memo")
        c.check(r.returncode == 2 and b"not a dxgrep index" in r.stderr, "a file that is no database",
                r.stderr)
        # An older index (version 1 kept each paragraph's length, and ranks
        # otherwise) and a newer one: refused by queries and updates alike,
        # and left as they were.
        for version in (1, 3):
            other_version = os.path.join(tmp, "version-%d.db" % version)
            shutil.copy(db, other_version)
            con = sqlite3.connect(other_version)
            con.execute("PRAGMA user_version = %d" % version)
            con.commit()
            con.close()
            before = open(other_version, "rb").read()
            for argv in (["--in", other_version, "memo"], ["--index", other_version, root]):
                r = run(args, *argv)
                c.check(r.returncode == 2 and r.stdout == b"" and
                        b"an index of version %d; this dxgrep reads version 2 only" % version
                        in r.stderr, "version %d refused: %s" % (version, argv), r.stderr)
            c.check(open(other_version, "rb").read() == before, "version %d left as it was" % version)
        # Checkpoints of another filter module are not used: refused, and
        # the next update reads every document again.
        moved = os.path.join(tmp, "moved.db")
        shutil.copy(db, moved)
        con = sqlite3.connect(moved)
        con.execute("UPDATE meta SET value = 'another module' WHERE key = 'module'")
        con.commit()
        con.close()
        r = run(args, "--in", moved, "memo")
        c.check(r.returncode == 2 and b"another filter module (another module)" in r.stderr and
                r.stdout == b"", "another module's checkpoints refused", r.stderr)
        r = run(args, "--index", moved, os.path.join(root, "gen"))
        c.check(r.returncode == 0 and b"every document is read again" in r.stderr and
                b"0 documents added, 11 changed, 0 unchanged" in r.stderr, "all read again", r.stderr)
        c.check(run(args, "--in", moved, "memo").returncode == 0, "then answered")

        # Shards (python3 -m dxfilter.bulk --index): an update from shards
        # answers as a local one; a file changed after its shard was read
        # is read again; --to-read lists what an update would read; a shard
        # of another module and a file that is no shard are refused.
        sroot = os.path.join(tmp, "sroot")
        make_tree(args, sroot)
        files = dx_files(args, sroot)
        shards = os.path.join(tmp, "shards")
        os.mkdir(shards)
        half = len(files) // 2
        for name, part in (("a.db", files[:half]), ("b.db", files[half:])):
            r = run(args, "--shard", os.path.join(shards, name), *part)
            c.check(r.returncode == 0, "a shard written", r.stderr)
        with open(files[0], "ab") as f:
            f.write(b"after the shard was read")
        slocal, sharded = os.path.join(tmp, "slocal.db"), os.path.join(tmp, "sharded.db")
        listed = run(args, "--index", sharded, "--to-read", sroot).stdout.split(b"\0")[:-1]
        c.check(set(files) <= set(listed), "--to-read: every document of a new index", listed)
        run(args, "--index", slocal, sroot)
        r = run(args, "--index", sharded, "--shards", shards, sroot)
        taken = ("%d documents taken from 2 shards" % (len(files) - 1)).encode()
        c.check(r.returncode == 0 and taken in r.stderr, "all but the changed one taken", r.stderr)
        answers = lambda db, q: [l for l in run(args, "--json", "--in", db, q).stdout.splitlines()
                                 if b'"summary"' not in l]  # noqa: E731
        for q in ("memo", "Director", '"wrapped phrase"', "warehou*"):
            c.check(answers(sharded, q) == answers(slocal, q) != [], "from shards as local: " + q)
        c.check(not set(files) & set(run(args, "--index", sharded, "--to-read", sroot).stdout.split(b"\0")),
                "--to-read after the update: no document")
        with open(files[1], "ab") as f:
            f.write(b"changed")
        c.check(files[1] in run(args, "--index", sharded, "--to-read", sroot).stdout.split(b"\0"),
                "--to-read: a changed document")
        con = sqlite3.connect(os.path.join(shards, "b.db"))
        con.execute("UPDATE shard_meta SET value = 'another module'")
        con.commit()
        con.close()
        r = run(args, "--index", sharded, "--shards", shards, sroot)
        c.check(r.returncode == 2 and b"read by another filter module" in r.stderr, "another module's shard",
                r.stderr)
        os.remove(os.path.join(shards, "b.db"))
        write(os.path.join(shards, "c.db"), b"not a shard at all" * 100)
        r = run(args, "--index", sharded, "--shards", shards, sroot)
        c.check(r.returncode == 2 and b"c.db" in r.stderr, "a file that is no shard", r.stderr)
        r = run(args, "--shard", os.path.join(shards, "a.db"), files[0])
        c.check(r.returncode == 2 and b"exists" in r.stderr, "a shard is written new", r.stderr)
        # Every third page damaged, among them pages of the text table that
        # a query of common words must read.
        damaged = os.path.join(tmp, "damaged.db")
        shutil.copy(db, damaged)
        con = sqlite3.connect(damaged)
        text_pages = [n for n, in con.execute(
            "SELECT pageno FROM dbstat WHERE name = 'paragraph_text_data' ORDER BY pageno")]
        con.close()
        with open(damaged, "r+b") as f:
            size = os.path.getsize(damaged)
            for page in sorted(set(range(3, size // 4096 + 1, 3)) | set(text_pages[1::3])):
                f.seek((page - 1) * 4096 + 100)
                f.write(b"\xa5" * 900)
        r = run(args, "--index", damaged, root)
        c.check(r.returncode == 2 and b"damaged" in r.stderr, "a damaged index is not updated",
                r.stderr)
        r = run(args, "--in", damaged, "memo OR order OR payment OR the")
        c.check(r.returncode == 2 and r.stdout == b"", "a damaged index is never half read",
                (r.returncode, r.stdout[:80], r.stderr))

        # An interrupted build: every document in the index is whole, as
        # before or as now, and the earlier ones still answer.
        big = os.path.join(tmp, "big")
        piece = args.dx.generate("typical", 6000, seed=100)
        for i in range(1500):
            write(os.path.join(big, "d%04d.dx" % i), piece)
        bdb = os.path.join(tmp, "big.db")
        run(args, "--index", bdb, os.path.join(root, "gen"))
        p = subprocess.Popen([args.dxgrep, "--module", args.module, "-j", "1", "--index", bdb, big,
                              os.path.join(root, "gen")], stderr=subprocess.DEVNULL)
        # Killed once some batches are written, long before the last.
        con = sqlite3.connect(bdb)
        deadline = time.time() + 60
        while time.time() < deadline and p.poll() is None:
            if con.execute("SELECT count(*) FROM documents").fetchone()[0] > 100:
                break
            time.sleep(0.01)
        p.send_signal(signal.SIGKILL)
        p.wait()
        count = con.execute("SELECT count(*) FROM documents").fetchone()[0]
        c.check(100 < count < 1502, "the build was interrupted", count)
        c.check(con.execute("PRAGMA quick_check").fetchone()[0] == "ok", "intact after a kill")
        bad = con.execute("SELECT count(*) FROM documents d WHERE d.paragraphs != "
                          "(SELECT count(*) FROM paragraphs p WHERE p.document = d.id)").fetchone()[0]
        c.check(bad == 0, "no half document after a kill")
        con.close()
        r = run(args, "--in", bdb, "memo")
        c.check(r.returncode == 0 and b"typical-30.dx" in r.stdout, "the earlier documents answer")
        r = run(args, "--index", bdb, big, os.path.join(root, "gen"))
        c.check(r.returncode == 0 and ("%d documents added" % (1502 - count)).encode() in r.stderr,
                "the next run goes on", r.stderr)
        r = run(args, "--index", bdb, big, os.path.join(root, "gen"))
        c.check(b"0 documents added, 0 changed, 1502 unchanged" in r.stderr, "then all is done",
                r.stderr)
    c.done()


if __name__ == "__main__":
    main()
