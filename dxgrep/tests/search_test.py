#!/usr/bin/env python3
"""dxgrep on a tree of documents of both generations, damaged copies,
other files and odd names: its hits against dxconv --layout text searched
line by line, the wrapped phrase grep cannot find, the options people type,
the output shapes and the exit statuses."""

import json
import os
import re
import tempfile

from dxgrep_testlib import (Checks, WRAP_TEXT, dx_files, json_events, json_hits, layout_lines,
                            make_tree, parse_args, path_of, run, write)


def reference(args, files, word, ignore_case=False):
    """The lines of --layout text that hold `word`: what grep finds."""
    hits = set()
    flags = re.I if ignore_case else 0
    for p in files:
        for page, line, text in layout_lines(args, p):
            if re.search(re.escape(word), text, flags):
                hits.add((p, page, line, text))
    return hits


def main():
    args = parse_args()
    c = Checks()
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "archive")
        make_tree(args, root)
        files = dx_files(args, root)
        c.check(len(files) == 12, "the tree's DX documents", [os.path.basename(f) for f in files])

        # The hits of words against grep on the --layout text, with one
        # and with many threads.
        for word, opts in (("order", []), ("the", []), ("payment", ["-i"]), ("Total", []),
                           ("memo", ["-j", "1"]), ("£", [])):
            r = run(args, "--json", "-F", *opts, word, root)
            got = json_hits(r.stdout)
            want = reference(args, files, word, ignore_case="-i" in opts)
            c.check(r.returncode == (0 if want else 1), "exit status for " + word, r.returncode)
            c.check(got == want, "hits of %r %s" % (word, opts),
                    "only dxgrep: %s; only grep: %s" % (sorted(got - want)[:3], sorted(want - got)[:3]))

        # Order and grouping: -j 1 and -j 8 print the same bytes; each
        # file's lines together, files in the walk's order.
        one = run(args, "-H", "the", root, "-j", "1")
        many = run(args, "-H", "the", root, "-j", "8")
        c.check(one.stdout == many.stdout and one.stdout, "the same output on 1 and 8 threads")
        names = []
        for line in one.stdout.split(b"\n")[:-1]:
            name = line.split(b".dx:")[0]
            if not names or names[-1] != name:
                names.append(name)
        c.check(len(names) == len(set(names)), "each file's lines kept together", names)
        c.check(names == sorted(names), "files in the walk's order", names)

        # Where nearly every document holds the word, a thread sets them
        # in lines at once instead of reading each twice: every copy of a
        # document shows the same lines, counts and JSON, early or late.
        same = os.path.join(tmp, "same")
        doc = open(files[0], "rb").read()
        for i in range(40):
            write(os.path.join(same, "copy%02d.dx" % i), doc)
        for opts in (["-n"], ["-c"], ["--json"], ["-A", "1", "-m", "3"]):
            r = run(args, "-j", "1", "-H", *opts, "the", same)
            shown = {}
            for line in r.stdout.split(b"\n"):
                if "--json" in opts and line:
                    e = json.loads(line)
                    if e["type"] in ("match", "context"):
                        name = e["data"].pop("path")["text"]
                        shown.setdefault(name, []).append(json.dumps(e, sort_keys=True))
                elif line:
                    name, _, rest = line.partition(b".dx")
                    shown.setdefault(name, []).append(rest)
            c.check(len(shown) == 40 and all(v == shown[min(shown)] for v in shown.values()),
                    "every copy alike %s" % opts, r.stdout[:200])

        # A phrase wrapped over two lines: found in the paragraph's text,
        # shown on both lines, the match coloured on each.
        wrap = os.path.join(root, "wrap.dx")
        lines = layout_lines(args, wrap)
        c.check(not any("wrapped phrase" in t for _, _, t in lines), "the phrase is wrapped",
                lines)
        r = run(args, "--color=always", "wrapped phrase", wrap)
        out = r.stdout.decode()
        c.check(r.returncode == 0 and out.count("\n") == 2, "the wrapped phrase's two lines", out)
        c.check("\x1b[1;31mwrapped\x1b[0m" in out and "\x1b[1;31mphrase\x1b[0m" in out,
                "both halves coloured", repr(out))
        c.check(out.startswith("\x1b[32m1\x1b[0m\x1b[36m:\x1b[0m\x1b[32m1\x1b[0m"),
                "page 1, line 1 first, no name for one file", repr(out[:40]))
        r = run(args, "-o", "wrapped phrase", wrap)
        c.check(r.stdout == b"1:1:wrapped phrase\n", "-o prints the match at its first line",
                r.stdout)

        # Output shapes: names, numbers, NUL, page only, counts, lists.
        letter = os.path.join(root, "letter-31.dx")
        cases = [
            (["Payment", letter], b"1:22:Payment  is due within thirty days of delivery. Should you have any\n"),
            (["-H", "--page", "Payment", letter],
             letter.encode() + b":1:Payment  is due within thirty days of delivery. Should you have any\n"),
            (["--no-line-number", "Director", letter], b"Director\n"),
            (["-c", "-H", "March", letter], letter.encode() + b":3\n"),
            (["-c", "-v", "[a-z]", letter], b"11\n"),
            (["-m", "1", "March", letter], b"1:4:                                12 March 1987\n"),
            (["-o", "-i", r"\bm[a-z]+", letter],
             b"1:2:Marlow\n1:4:March\n1:6:Mrs\n1:9:Mill\n1:11:Mrs\n1:13:March\n1:14:Monday\n"
             b"1:14:March\n"),
            (["-w", "Qty", letter], b"1:16:     Item                                 Qty           Price\n"),
            (["-w", "Qt", letter], b""),
            (["-S", "director", letter], b"1:30:Director\n"),
            (["-S", "Director", "-i", letter], b"1:30:Director\n"),
            (["-S", "DIRECTOR", letter], b""),
            (["-e", "Director", "-e", "Harwick$", letter], b"1:29:P. Harwick\n1:30:Director\n"),
            (["-A", "1", "Harwick$", letter], b"1:29:P. Harwick\n1-30-Director\n"),
            (["-B", "1", "-A", "0", "Director", letter], b"1-29-P. Harwick\n1:30:Director\n"),
            (["-C", "1", "-e", "Mill", "-e", "Dear", letter],
             b"1-8-Fenwick Engineering\n1:9:Mill Lane, Westbury\n1-10-\n"
             b"1:11:Dear Mrs Okonkwo,\n1-12-\n"),
            (["-C", "1", "-e", "Mill", "-e", "Director", letter],
             b"1-8-Fenwick Engineering\n1:9:Mill Lane, Westbury\n1-10-\n--\n"
             b"1-29-P. Harwick\n1:30:Director\n"),
        ]
        for argv, want in cases:
            r = run(args, *argv)
            c.check(r.stdout == want, "dxgrep %s" % " ".join(argv[:-1]), r.stdout)
        r = run(args, "-l", "-0", "Director", root)
        listed = sorted(r.stdout.split(b"\0")[:-1])
        want = sorted(p for p in files if b"letter" in p or b"odd" in p or b"latin" in p
                      or b"trailing" in p)
        c.check(listed == want, "-l -0 lists the letters, NUL after each", listed)
        r = run(args, "-L", "Director", root)
        c.check(b"wrap.dx\n" in r.stdout and b"letter" not in r.stdout and r.returncode == 0,
                "-L lists the files without", r.stdout)
        r = run(args, "-q", "Director", root)
        c.check(r.returncode == 0 and r.stdout == b"", "-q: nothing printed, status 0")

        # Patterns from a file; an empty one matches nothing.
        pats = write(os.path.join(tmp, "pats"), b"Director\nHarwick$\n")
        r = run(args, "-f", pats, letter)
        c.check(r.stdout == b"1:29:P. Harwick\n1:30:Director\n", "-f FILE", r.stdout)
        empty = write(os.path.join(tmp, "none"), b"")
        r = run(args, "-f", empty, letter)
        c.check(r.returncode == 1 and r.stdout == b"", "an empty -f FILE matches nothing")

        # JSON: begin, match, end for each file, one summary; the name
        # that is not UTF-8 readable in path.text and exact in pathBytes
        # (the host library's rule), a UTF-8 one without pathBytes.
        r = run(args, "--json", "Director", root)
        events = json_events(r.stdout)
        kinds = [e["type"] for e in events]
        c.check(kinds[-1] == "summary" and kinds.count("summary") == 1, "one summary, last")
        c.check(kinds.count("begin") == kinds.count("end") == 5, "begin and end per file", kinds)
        latin = [e for e in events if "pathBytes" in e["data"]]
        c.check(len(latin) == 3 and {e["type"] for e in latin} >= {"begin", "match", "end"} and
                all(path_of(e["data"]).endswith(b"latin-\xe9t\xe9") and
                    e["data"]["path"]["text"].endswith("latin-\ufffdt\ufffd") for e in latin),
                "a name that is not UTF-8: readable text and its exact bytes", latin)
        c.check(all(e["data"]["path"]["text"].encode() == path_of(e["data"])
                    for e in events if e["type"] != "summary" and e not in latin),
                "a UTF-8 name: path.text alone")
        m = [e for e in events if e["type"] == "match"][0]["data"]
        c.check(m["submatches"] and m["submatches"][0]["match"]["text"] == "Director" and
                m["lines"]["text"][m["submatches"][0]["start"]:m["submatches"][0]["end"]] == "Director",
                "submatch offsets in the line", m)
        summary = events[-1]["data"]["stats"]
        c.check(summary["matched_lines"] == 5 and summary["searches_with_match"] == 5,
                "summary figures", summary)

        # Files that are not DX documents are passed over, silently or
        # with a reason; damaged copies are searched.
        r = run(args, "order", root)
        c.check(r.stderr == b"", "nothing said of other files", r.stderr)
        c.check(b"notes.txt" not in r.stdout and b"picture.dx" not in r.stdout, "others not searched")
        c.check(b"cut-short.dx" in r.stdout, "a damaged copy is searched")
        r = run(args, "--verbose", "order", root)
        c.check(b"notes.txt: passed over: not a DX document" in r.stderr, "--verbose says why",
                r.stderr)
        c.check(b"trailing.dx: warning:" in r.stderr, "--verbose tells of damage", r.stderr)

        # Standard input.
        r = run(args, "Director", "-", input=open(letter, "rb").read())
        c.check(r.stdout == b"1:30:Director\n", "a document from standard input", r.stdout)

        # Exit statuses and errors.
        r = run(args, "no such words anywhere", root)
        c.check(r.returncode == 1 and r.stdout == b"", "status 1 when nothing matched")
        r = run(args, "Director", letter, os.path.join(tmp, "missing.dx"))
        c.check(r.returncode == 2 and r.stdout and b"missing.dx" in r.stderr,
                "status 2 for a missing file, the hits printed all the same", r.stderr)
        r = run(args, "-q", "Director", letter, os.path.join(tmp, "missing.dx"))
        c.check(r.returncode == 0, "-q with a match: status 0 despite the error")
        for bad, where in (("a(b", b"at byte 3"), ("x{2,1}", b"at byte"), ("[z-a]", b"at byte")):
            r = run(args, bad, letter)
            c.check(r.returncode == 2 and where in r.stderr and b"Try 'dxgrep --help'" in r.stderr,
                    "invalid pattern %r is a usage error that says where" % bad, r.stderr)
        r = run(args, "-m", "x", "a", letter)
        c.check(r.returncode == 2 and b"-m takes a number" in r.stderr, "a bad number", r.stderr)
    c.done()


if __name__ == "__main__":
    main()
