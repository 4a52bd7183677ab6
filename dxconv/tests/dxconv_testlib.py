"""Shared helpers of dxconv's script tests: the command line, running dxconv,
small DX documents built from the framing rules."""

import argparse
import glob
import os
import subprocess
import sys

SKIP = 77  # what CTest is told means "skipped"


def parse_args(description, extra=None):
    p = argparse.ArgumentParser(description=description)
    p.add_argument("--dxconv", required=True, help="the dxconv program")
    p.add_argument("--module", required=True, help="libdxfilter.so")
    p.add_argument("--samples", required=True, help="the directory of sample documents")
    if extra:
        extra(p)
    return p.parse_args()


class Build:
    """What a dxconv was built with, from its --version: the formats it has
    (a set of --to names) and whether its report carries SHA-256 hashes."""

    def __init__(self, args):
        r = subprocess.run([args.dxconv, "--module", args.module, "--version"],
                           capture_output=True, text=True)
        self.formats, self.hashes = set(), False
        for line in r.stdout.splitlines():
            if line.startswith("formats: "):
                self.formats = set(line[len("formats: "):].split(", "))
            elif line.startswith("report hashes: "):
                self.hashes = line == "report hashes: SHA-256"

    def skip_without(self, *formats):
        """Exits as skipped, saying why, when any of `formats` was not built."""
        missing = [f for f in formats if f not in self.formats]
        if missing:
            print("SKIP: this dxconv was built without %s output" % ", ".join(missing))
            sys.exit(SKIP)


def write_file(path, data, mode=None):
    """Writes bytes to a file, making its folders; sets its mode if given."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lines(b):
    """Output bytes as lines of text (undecodable bytes replaced)."""
    return b.decode("utf-8", "replace").splitlines()


def instrumented(binary):
    """Whether a program was built with AddressSanitizer, whose shadow
    memory and quarantine make figures of memory use meaningless."""
    with open(binary, "rb") as f:
        return b"__asan_init" in f.read()


def samples(directory):
    """The sample documents, by name; exits as skipped when there are none."""
    found = sorted(glob.glob(os.path.join(directory, "*.dx")))
    if not found:
        print("SKIP: no sample documents in %s" % directory)
        sys.exit(SKIP)
    return found


def run(args, *argv, env=None, cwd=None, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        input=None, timeout=None, preexec_fn=None):
    """Runs dxconv with the module given; returns the CompletedProcess (bytes).
    A run that outlives `timeout` seconds is killed and fails the test (it hangs)."""
    e = dict(os.environ)
    e.pop("DXFILTER_MODULE", None)
    e.pop("DXCONV_MODULE", None)
    if env:
        e.update(env)
    if input is not None:
        stdin = None
    try:
        return subprocess.run([args.dxconv, "--module", args.module, *argv],
                              stdout=stdout, stderr=subprocess.PIPE, env=e, cwd=cwd,
                              stdin=stdin, input=input, timeout=timeout, preexec_fn=preexec_fn)
    except subprocess.TimeoutExpired:
        print("FAIL: dxconv %r hung (killed after %s s)" % (argv, timeout))
        sys.exit(1)


def dx30(body, record=64):
    """A generation-3.0 document: the 118-byte header, then length records."""
    doc = bytearray(118)
    doc[0] = 0x74
    for at in range(0, len(body), record):
        rec = body[at:at + record]
        doc += bytes([len(rec) & 0xFF, len(rec) >> 8]) + rec
    return bytes(doc)


# The repository's DX document writer.
DXWRITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools",
                       "dxwrite.py")


def dx_described(description, path):
    """Writes the DX document a description (tools/dxwrite.py's language:
    rulers, tabs, attributes) gives; returns its path."""
    subprocess.run([sys.executable, DXWRITE, "-o", path, "-"], input=description.encode("utf-8"),
                   check=True)
    return path


def generated(work):
    """Documents the repository's writer makes, of the kinds with rulers,
    tabs and attributes."""
    docs = []
    for kind in ("typical", "control"):
        doc = os.path.join(work, "gen-%s.dx" % kind)
        subprocess.run([sys.executable, DXWRITE, "--generate", kind, "--size", "64K",
                        "--seed", "5", "-o", doc], check=True)
        docs.append(doc)
    return docs


def text_words(args, doc):
    """The words of the text output."""
    return run(args, "--to", "text", doc).stdout.decode("utf-8").split()


def dx31(body):
    """A generation-3.1 document: any other first byte, then the body."""
    doc = bytearray(118)
    doc[0] = ord("X")
    return bytes(doc) + body


class Checker:
    """Collects failures so that one run reports all of them."""

    def __init__(self):
        self.failures = []

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)
            print("FAIL: " + what)
        return ok

    def same_words(self, words, text, what):
        """Checks that a reader's words are the text output's, naming the
        first that differs."""
        first = next((i for i, (a, b) in enumerate(zip(words, text)) if a != b),
                     min(len(words), len(text)))
        return self.check(words == text, "%s differs from the text output at word %d: "
                          "%r against %r" % (what, first, words[first:first + 6],
                                             text[first:first + 6]))

    def finish(self):
        if self.failures:
            print("%d check(s) failed" % len(self.failures))
            sys.exit(1)
        print("all checks passed")
        sys.exit(0)
