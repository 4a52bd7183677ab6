"""Shared helpers of dxgrep's tests: the command line, running the
programs, a tree of documents and other files, and the reference answer:
dxconv --layout text searched line by line."""

import argparse
import base64
import importlib.machinery
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import types

SKIP = 77


def parse_args():
    p = argparse.ArgumentParser()
    for name in ("dxgrep", "dxconv", "module", "samples", "dxwrite"):
        p.add_argument("--" + name, required=True)
    args = p.parse_args()
    loader = importlib.machinery.SourceFileLoader("dxwrite", args.dxwrite)
    args.dx = types.ModuleType(loader.name)
    loader.exec_module(args.dx)
    return args


def run(args, *argv, input=None, env=None, cwd=None):
    e = dict(os.environ)
    e.pop("DXCONV_MODULE", None)
    e.pop("DXFILTER_MODULE", None)
    e.pop("NO_COLOR", None)
    if env:
        e.update(env)
    return subprocess.run([args.dxgrep, "--module", args.module, *argv], input=input,
                          stdin=None if input is not None else subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=e, cwd=cwd,
                          timeout=120)


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


# A paragraph long enough to wrap, with a phrase set where the line breaks
# at the default ruler (74 columns): "wrapped" ends the first line,
# "phrase" starts the second.
WRAP_TEXT = ("Searching an archive finds any text that a reader would see in a "
             "wrapped phrase across the end of a line, as well as words on one line.")


def make_tree(args, root):
    """Documents of both generations (samples, generated ones, one that
    wraps a phrase), damaged copies, files that are not DX documents, odd
    names.  Returns the paths of the DX documents in it (bytes)."""
    dx = args.dx
    os.makedirs(root)
    for name in sorted(os.listdir(args.samples)):
        if name.endswith(".dx"):
            shutil.copy(os.path.join(args.samples, name), os.path.join(root, name))
    write(os.path.join(root, "gen", "typical-30.dx"), dx.generate("typical", 9000, seed=3, gen=30))
    write(os.path.join(root, "gen", "typical-31.dx"), dx.generate("typical", 9000, seed=4, gen=31))
    write(os.path.join(root, "gen", "plain-31.dx"), dx.generate("plain", 6000, seed=5, gen=31))
    write(os.path.join(root, "wrap.dx"), dx.write_document(WRAP_TEXT + "\nA second paragraph.\n"))
    # Damaged copies: cut short in the middle of a record, and with bytes
    # after the end marker.
    whole = open(os.path.join(args.samples, "letter-30.dx"), "rb").read()
    write(os.path.join(root, "damaged", "cut-short.dx"), whole[:len(whole) // 2 + 3])
    write(os.path.join(root, "damaged", "trailing.dx"),
          open(os.path.join(args.samples, "letter-31.dx"), "rb").read() + b"\xff\xffjunk after the end")
    # Other files, some with a DX name.
    write(os.path.join(root, "notes.txt"), b"the order of 2 March, in plain text\n")
    write(os.path.join(root, "picture.dx"), b"\x89PNG\r\n\x1a\n" + bytes(300))
    write(os.path.join(root, "empty.dx"), b"")
    write(os.path.join(root, "short.dx"), b"t" + bytes(40))
    # Odd names: a space and a colon, and bytes that are not UTF-8.
    shutil.copy(os.path.join(args.samples, "letter-31.dx"), os.path.join(root, "odd: name.dx"))
    shutil.copy(os.path.join(args.samples, "letter-30.dx"),
                os.path.join(os.fsencode(root), b"latin-\xe9t\xe9"))
    return


def layout_lines(args, path):
    """dxconv --layout of a document as (page, line, text) for every line
    that is not a form feed, numbered as dxgrep numbers them."""
    r = subprocess.run([args.dxconv, "--module", args.module, "--layout", "--force", path],
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = []
    page, line = 1, 0
    for text in r.stdout.decode("utf-8").split("\n")[:-1]:
        if text == "\f":
            page, line = page + 1, 0
            continue
        line += 1
        out.append((page, line, text))
    return out


def dx_files(args, root):
    """The DX documents below root (bytes paths), by dxconv --identify."""
    found = []
    for d, _, files in os.walk(os.fsencode(root)):
        for f in files:
            p = os.path.join(d, f)
            r = subprocess.run([args.dxconv, "--identify", p], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
            if b"not a DX document" not in r.stdout and r.returncode == 0:
                found.append(p)
    return sorted(found)


def json_events(stdout):
    return [json.loads(l) for l in stdout.decode("utf-8").splitlines()]


def path_of(data):
    """The exact bytes of the name in an event's data: pathBytes when the
    name is not UTF-8, else path.text."""
    if data.get("pathBytes"):
        return base64.b64decode(data["pathBytes"])
    return data["path"]["text"].encode("utf-8")


def json_hits(stdout):
    """(path bytes, page, line, text) of every match event."""
    hits = set()
    for e in json_events(stdout):
        if e["type"] == "match":
            d = e["data"]
            hits.add((path_of(d), d["page_number"], d["line_number"],
                      d["lines"]["text"].rstrip("\n")))
    return hits


class Checks:
    def __init__(self):
        self.failures = 0

    def check(self, ok, what, detail=""):
        if not ok:
            self.failures += 1
            print("FAIL: %s %s" % (what, detail))

    def done(self):
        if self.failures:
            print("%d check(s) failed" % self.failures)
            sys.exit(1)
        print("OK")
        sys.exit(0)
