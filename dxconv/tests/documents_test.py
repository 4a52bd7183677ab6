"""What dxconv takes for a DX document, what it says of damaged ones, and
what a document may cost: refusals of files that are not DX documents (and
--force), no false refusal, warning or stop over the samples, every kind
and size of document the project's writer makes and the fuzz seeds that
decode; warnings and --strict; the amplification bound (the two once
quadratic document shapes now pass a low bound; a document of dense stops is
stopped by one)."""

import os
import re
import shutil
import struct
import sys
import tempfile
import zlib

from dxconv_testlib import Checker, dx30, dx31, lines, parse_args, run, write_file

args = parse_args(__doc__)
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-documents-")
root = os.path.dirname(os.path.abspath(args.samples))
sys.path.insert(0, os.path.join(root, "tools"))
import dxwrite  # noqa: E402


def write(name, data):
    return write_file(os.path.join(work, name), data)


def png():
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(range(48)) for _ in range(16))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# --- not DX documents --------------------------------------------------------
text = b"".join(b"Line %d of a plain text file, nothing like a DX document.\n" % i
                for i in range(40))
for name, data, reason in [
    # Files of a kind libmagic knows are refused under its name for them.
    ("picture.png", png(), "PNG image data"),
    ("notes.txt", text, "CSV text"),
    ("tnotes.txt", b"t" + text, "CSV text"),
    ("program", open("/bin/ls", "rb").read(), "ELF 64-bit LSB"),
    ("empty.dx", b"", "empty file"),
    ("short.dx", b"t" + bytes(60), "shorter than the 118-byte header"),
    ("zero-record.dx", b"t" + bytes(117) + b"\0\0abc",
     "no DX control sequence in its body, and no records that chain"),
]:
    path = write("not/" + name, data)
    r = run(args, path)
    said = lines(r.stderr)
    c.check(r.returncode == 1 and r.stdout == b"" and len(said) == 1 and
            said[0].startswith("dxconv: %s: not a DX document (%s" % (path, reason)),
            "%s refused: %d %r" % (name, r.returncode, r.stderr))
    r = run(args, "--identify", path)
    said = lines(r.stdout)
    c.check(r.returncode == 1 and len(said) == 1 and
            said[0].startswith("%s: not a DX document (%s" % (path, reason)),
            "--identify %s: %r" % (name, r.stdout))
    if data:
        r = run(args, "--force", path)
        c.check(r.returncode == 0, "--force converts %s all the same: %d %r"
                % (name, r.returncode, r.stderr[:200]))
# In a batch the others are still converted, and nothing is written for the refused.
good = write("batch-in/good.dx", dx30(b"Kept|J"))
r = run(args, "-q", "-o", os.path.join(work, "batch-out") + "/", good,
        os.path.join(work, "not/picture.png"))
c.check(r.returncode == 1 and sorted(os.listdir(os.path.join(work, "batch-out"))) == ["good.txt"],
        "a batch refuses the picture and converts the rest: %r" % r.stderr)

# --- no false refusal, warning or stop over real documents ------------------
corpus = []
for path in sorted(os.listdir(args.samples)):
    if path.endswith(".dx"):
        corpus.append(os.path.join(args.samples, path))
# Every kind, both generations, sizes from the bare header up to a few MB,
# several record sizes and line lengths, and generation marks.
variants = [dict(), dict(record_size=1), dict(record_size=3), dict(record_size=32768),
            dict(line_length=0), dict(line_length=1), dict(line_length=200)]
made = 0
for kind in ("plain", "typical", "control"):
    for gen in (30, 31):
        for size in (118, 121, 122, 200, 1000, 2047, 2048, 2049, 4095, 4096, 4097, 4200,
                     65536, 70000, 1 << 20, 3 << 20):
            for v in variants if size <= 70000 else [dict()]:
                if gen == 30 and "line_length" in v or gen == 31 and "record_size" in v:
                    continue
                try:
                    doc = dxwrite.generate(kind, size, seed=size + gen, gen=gen, **v)
                except ValueError:
                    continue  # a size that the framing cannot make
                made += 1
                corpus.append(write("corpus/%s-%d-%d-%d.dx" % (kind, gen, size, made), doc))
for mark in (0x00, 0x54, 0x7F, 0xFF):
    doc = dxwrite.generate("typical", 3000, seed=mark, gen=31, mark=mark)
    corpus.append(write("corpus/mark-%02x.dx" % mark, doc))
# The fuzz seeds for documents: a document followed by seven control bytes
# that the fuzz target reads off its end; the document is what it decodes.
seeds = os.path.join(root, "fuzz", "seeds", "document")
for name in sorted(os.listdir(seeds)) if os.path.isdir(seeds) else []:
    with open(os.path.join(seeds, name), "rb") as f:
        corpus.append(write("corpus/seed-" + name + ".dx", f.read()[:-7]))
c.check(made > 150, "the writer made %d documents" % made)

# A generation-3.1 body of lines with no control sequence and no end marker
# in its first 4 KiB cannot be told from a text file with CR LF line ends:
# the smallest documents, padding alone, are such.  They are refused, and
# --force converts them.
def text_alone(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    content = re.sub(rb"\r.", b"", data[118:], flags=re.S)  # the line ends taken off
    return len(data) > 118 and data[:1] != b"t" and not re.search(rb"\|[HIJLN]|\{[#-+]|\xff\xff", content)
textlike = [p for p in corpus if text_alone(p)]
corpus = [p for p in corpus if not text_alone(p)]
c.check(0 < len(textlike) < len(corpus) / 4, "documents of text alone: %d" % len(textlike))
r = run(args, "--identify", *textlike)
c.check(r.returncode == 1 and all("not a DX document" in l for l in lines(r.stdout)),
        "documents of text alone are refused: %r" % lines(r.stdout)[:3])
r = run(args, "--force", "-q", "-o", os.path.join(work, "textlike-out") + "/", *textlike)
c.check(r.returncode == 0, "--force converts them: %r" % r.stderr[:300])

r = run(args, "--identify", *corpus)
refused = [l for l in lines(r.stdout) if "not a DX document" in l]
c.check(r.returncode == 0 and not refused, "no document refused: %r" % refused[:5])
expected_warnings = {os.path.join(args.samples, "features-30.dx"): "23 bytes of text and controls after the end marker",
                     os.path.join(args.samples, "features-31.dx"): "23 bytes of text and controls after the end marker"}
# A low bound still passes them all: the default has room to spare.
r = run(args, "-q", "-j", "4", "--max-amplification", "8", "-o",
        os.path.join(work, "corpus-out") + "/", "--to", "trace", *corpus)
err = lines(r.stderr)
unexpected = [e for e in err
              if not any(e.startswith("dxconv: %s: warning: " % p) and w in e
                         for p, w in expected_warnings.items())]
c.check(r.returncode == 0 and not unexpected,
        "the corpus converts without refusal, stop or warning: %d %r" % (r.returncode, unexpected[:5]))
c.check(len(err) == len(expected_warnings), "the features samples warn of their end marker: %r" % err)

# --- damage: warnings, and --strict ---------------------------------------------
body = b"Some text here|Jand more|J"
for name, data, warning in [
    ("cut-record.dx", dx30(body, 64)[:-5], "cut short inside a record"),
    ("cut-length.dx", dx30(body, 64) + b"\x05", "cut short inside a record length"),
    ("after-end.dx", dx30(body + b"\xff\xffhidden tail", 64), "11 bytes of text after the end marker"),
    ("after-end-31.dx", dx31(body + b"\xff\xfftail"), "4 bytes of text after the end marker"),
    ("cut-line.dx", dx31(b"Some text\r\n here|J\r"), "cut short inside a line end"),
    ("bad-record.dx", dx30(b"abc") + b"\x00\x00xyz", "broken record framing"),
]:
    path = write("damaged/" + name, data)
    r = run(args, path)
    err = lines(r.stderr)
    c.check(r.returncode == 0 and len(err) >= 1 and
            err[0].startswith("dxconv: %s: warning: " % path) and warning in err[0] and r.stdout,
            "%s warns and converts: %d %r" % (name, r.returncode, err))
    out = os.path.join(work, "strict", name + ".txt")
    r = run(args, "--strict", "-o", out, path)
    c.check(r.returncode == 1 and any(warning in e for e in lines(r.stderr)) and
            not os.path.exists(out), "--strict fails %s and keeps no output: %d %r"
            % (name, r.returncode, r.stderr))
clean = write("damaged/clean.dx", dx30(body, 64))
r = run(args, "--strict", clean)
c.check(r.returncode == 0 and r.stderr == b"", "--strict passes a sound document: %r" % r.stderr)
# What sound documents carry after their end marker: a line end, more line
# ends, filler to the end of the file or of the last record.
for name, data in [
    ("end-crlf-31.dx", dx31(body + b"\xff\xff\r\n")),
    ("end-crlfs-31.dx", dx31(body + b"\xff\xff\r\n\r\n\r\n")),
    ("end-nul-31.dx", dx31(body + b"\xff\xff" + bytes(512))),
    ("end-filled-30.dx", dx30(body + b"\xff\xff" + bytes(64 - len(body) - 2), 64)),
    ("end-spaces-30.dx", dx30(body + b"\xff\xff" + b" " * 100, 64)),
]:
    r = run(args, "--strict", write("sound/" + name, data))
    c.check(r.returncode == 0 and r.stderr == b"" and r.stdout,
            "--strict passes %s: %d %r" % (name, r.returncode, r.stderr))

# --- cost: what a document may make the module do ------------------------------
# The two shapes that once cost quadratic time: a long ruler, then many
# paragraphs (the ruler was read again at every stop), and a long ruler
# re-sent after indent tabs, paragraph after paragraph.  The module now plays
# a ruler it has read cleanly back without reading it again: both cost a few
# times their size and pass well under a low bound.
long_ruler = b"|N" + b"0" * 60000 + b"4C8CO"
for name, content, paragraphs in [
    ("ruler-then-paragraphs", long_ruler + b"x|J" * 33000, 33000),
    ("ruler-after-indent-tabs", long_ruler + b"{'|I  x|Iy{&|J" * 40000, 40000),
]:
    path = write("costly/" + name + ".dx", dxwrite.document(content, gen=30))
    r = run(args, "--max-amplification", "8", "--to", "trace", path)
    c.check(r.returncode == 0 and r.stderr == b"" and
            r.stdout.count(b'"SoBreak","kind":1') == paragraphs,
            "%s converts under a bound of 8 x its size: %d %r" % (name, r.returncode, r.stderr))
# The bound itself: a 99-stop ruler before a hundred thousand one-letter
# paragraphs makes the module send the 99 stops again for every paragraph,
# about 33 routine calls per byte.  The default lets it through; a bound
# below that stops it, with the reason and no output file.
ruler99 = b"|N" + b"".join(b"%dC" % i for i in range(1, 100)) + b"O"
dense = write("costly/dense-stops.dx", dxwrite.document(ruler99 + b"x|J" * 100000, gen=30))
r = run(args, dense)
c.check(r.returncode == 0 and r.stdout.count(b"x\n") == 100000,
        "the default bound lets a document of dense stops through: %d %r"
        % (r.returncode, r.stderr))
out = os.path.join(work, "costly", "out.txt")
r = run(args, "--max-amplification", "8", "-o", out, dense)
c.check(r.returncode == 1 and lines(r.stderr) ==
        ["dxconv: %s: too costly to decode (the module's work passed 8 x the document's "
         "size; --max-amplification raises the bound)" % dense] and not os.path.exists(out),
        "a bound of 8 stops it, with the reason and no output: %d %r" % (r.returncode, r.stderr))

shutil.rmtree(work)
c.finish()
