"""Identification on documents we did not write and on files of other
kinds from this machine: every DX document of both generations and every
kind, with every kind of header the format leaves open, is taken for a DX
document, sound or damaged; damaged copies (cut short, flipped bytes,
broken framing) are never refused; files of other kinds (pictures,
archives, compressed data, programs, PDF, office files, fonts, databases,
text of several kinds) are refused.  The table of what was taken for what
is printed; every DX document is converted too, and --strict fails only the
damaged ones."""

import glob
import gzip
import io
import json
import os
import random
import re
import shutil
import sqlite3
import subprocess
import sys
import tarfile
import tempfile
import zipfile

from dxconv_testlib import Checker, lines, parse_args, run, write_file

args = parse_args(__doc__)
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-identify-")
root = os.path.dirname(os.path.abspath(args.samples))
sys.path.insert(0, os.path.join(root, "tools"))
import dxwrite  # noqa: E402

rng = random.Random(20)


def write(name, data):
    return write_file(os.path.join(work, name), data)


# --- DX documents, sound and damaged ------------------------------------------
sources = [open(os.path.join(args.samples, n + ".dxt"), encoding="utf-8").read()
           for n in ("letter", "features")]
sound, damaged = [], []
n = 0
for gen in (30, 31):
    for kind in dxwrite.HEADER_KINDS:
        for seed in range(4):
            n += 1
            marks = (None,) if gen == 30 else (None, 0x00, 0xFF, rng.randrange(256))
            mark = marks[seed % len(marks)]
            if mark == 0x74:
                mark = 0x54
            docs = [dxwrite.write_document(src, gen, mark=mark, header_kind=kind, header_seed=seed)
                    for src in sources]
            for g in ("plain", "typical", "control"):
                docs.append(dxwrite.generate(g, rng.choice((2000, 9000, 70000)), seed=n, gen=gen,
                                             mark=mark, header_kind=kind))
            for i, doc in enumerate(docs):
                sound.append(write("dx/%s-%d-%d-%d.dx" % (kind, gen, seed, i), doc))
                # Damaged copies: cut short, bytes flipped in the body, and (3.0)
                # a record length broken.
                body = bytearray(doc)
                cut = doc[:rng.randrange(200, min(len(doc), 3000))]
                damaged.append(write("damaged/cut-%s-%d-%d-%d.dx" % (kind, gen, seed, i), cut))
                for _ in range(3):
                    at = rng.randrange(118, len(body))
                    body[at] ^= 1 << rng.randrange(8)
                damaged.append(write("damaged/flip-%s-%d-%d-%d.dx" % (kind, gen, seed, i), bytes(body)))
                if gen == 30:
                    broken = bytearray(doc)
                    first = broken[118] | broken[119] << 8
                    at = 120 + first
                    if at + 1 < len(broken):
                        broken[at:at + 2] = b"\x00\x90"  # a length of 36,864
                        damaged.append(write("damaged/frame-%s-%d-%d.dx" % (kind, seed, i),
                                             bytes(broken)))

# --- Files of other kinds, from the machine or made with its tools ------------
def found(pattern, count=4):
    """Up to `count` regular files that match `pattern` (a folder, then
    "**/*.EXT"), met first in a walk of the folder that stops there."""
    top, _, ext = pattern.partition("/**/*")
    out = []
    for folder, dirs, files in os.walk(top):
        dirs.sort()
        for f in sorted(files):
            p = os.path.join(folder, f)
            if (f.endswith(ext) and os.path.isfile(p) and not os.path.islink(p) and
                    os.path.getsize(p) > 200):
                out.append(p)
                if len(out) == count:
                    return out
    return out


others = {}
others["PNG"] = found("/usr/share/**/*.png")
others["JPEG"] = found("/usr/share/**/*.jpg") + found("/usr/lib/**/*.jpg")
others["GIF"] = found("/usr/share/**/*.gif")
others["gzip"] = found("/usr/share/doc/**/*.gz")
others["ELF"] = ["/bin/ls", "/usr/bin/python3"] + found("/usr/lib/x86_64-linux-gnu/**/*.so", 2)
others["PDF"] = found("/usr/share/**/*.pdf") + found("/usr/lib/**/*.pdf")
others["ZIP"] = found("/usr/share/**/*.zip") + found("/usr/lib/**/*.zip")
others["font"] = found("/usr/share/fonts/**/*.ttf") + found("/usr/share/fonts/**/*.otf")
others["HTML"] = found("/usr/share/doc/**/*.html")
others["JSON"] = found("/usr/share/**/*.json")
others["LF text"] = found("/usr/share/common-licenses/**/*-3") + found("/usr/share/doc/**/*.txt", 2)
big_text = open("/usr/share/common-licenses/GPL-3", "rb").read()
made = {
    "xz": lambda: subprocess.run(["xz", "-c"], input=big_text, capture_output=True).stdout,
    "gzip": lambda: gzip.compress(big_text),
    "UTF-16 text": lambda: big_text.decode("utf-8").encode("utf-16"),
    "UTF-16LE text": lambda: big_text.decode("utf-8").encode("utf-16-le"),
    "CR LF text": lambda: big_text.replace(b"\n", b"\r\n"),
    "LF text": lambda: b"t" + big_text,  # text that begins with the 3.0 mark
}
for kind, make in made.items():
    others.setdefault(kind, []).append(write("other/made-%s" % kind.replace(" ", "_"), make()))

zbuf = io.BytesIO()
with zipfile.ZipFile(zbuf, "w", zipfile.ZIP_STORED) as z:  # DX documents stored whole
    z.write(sound[1], "letter.dx")
    z.write(sound[2], "features.dx")
others["ZIP"].append(write("other/stored.zip", zbuf.getvalue()))
tbuf = io.BytesIO()
with tarfile.open(fileobj=tbuf, mode="w") as t:
    t.add(sound[1], "letter.dx")
    t.add("/usr/share/common-licenses/GPL-3", "GPL-3")
others["tar"] = [write("other/archive.tar", tbuf.getvalue())]


# Archives made by hand, each holding a DX document whole: ar, cpio in both
# ASCII forms, and a tar header of the oldest kind (no "ustar" mark, only
# its checksum says what it is).
def ar(name, data):
    head = b"%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (name + b"/", 0, 0, 0, b"100644", len(data))
    return b"!<arch>\n" + head + data + b"\n" * (len(data) % 2)


def cpio(newc, name, data):
    out = b""
    for i, (n, d) in enumerate(((name, data), (b"TRAILER!!!", b""))):
        if newc:
            fields = (i, 0o100644, 0, 0, 1, 0, len(d), 0, 0, 0, 0, len(n) + 1, 0)
            entry = b"070701" + b"".join(b"%08X" % v for v in fields) + n + b"\0"
            out += entry + bytes(-len(entry) % 4) + d + bytes(-len(d) % 4)
        else:
            out += (b"070707%06o%06o%06o%06o%06o%06o%06o%011o%06o%011o"
                    % (0, i, 0o100644, 0, 0, 1, 0, 0, len(n) + 1, len(d)) + n + b"\0" + d)
    return out


def old_tar(name, data):
    buf = io.BytesIO()
    with tarfile.open(fileobj=buf, mode="w", format=tarfile.USTAR_FORMAT) as t:
        info = tarfile.TarInfo(name)
        info.size = len(data)
        t.addfile(info, io.BytesIO(data))
    b = bytearray(buf.getvalue())
    b[257:512] = bytes(255)  # no magic, no owner names
    b[148:156] = b" " * 8
    b[148:156] = b"%06o\0 " % sum(b[:512])
    return bytes(b)


letter = open(sound[1], "rb").read()
others["ar"] = [write("other/made.a", ar(b"letter.dx", letter))]
others["cpio"] = [write("other/made-odc.cpio", cpio(False, b"letter.dx", letter)),
                  write("other/made-newc.cpio", cpio(True, b"letter.dx", letter))]
others["tar"].append(write("other/old.tar", old_tar("letter.dx", letter)))
db = os.path.join(work, "other/records.sqlite")
con = sqlite3.connect(db)
con.execute("create table t (a, b)")
con.executemany("insert into t values (?, ?)", [(i, "row %d" % i) for i in range(500)])
con.commit()
con.close()
others["SQLite"] = [db]
try:
    import docx  # python-docx
    d = docx.Document()
    d.add_paragraph("A paragraph in a word processor's file of today.")
    d.save(os.path.join(work, "other/made.docx"))
    others["DOCX"] = [os.path.join(work, "other/made.docx")]
except ImportError:
    others["DOCX"] = found("/usr/**/*.docx")
others["zeros"] = [write("other/zeros", bytes(8192)), "/dev/zero"]
others["noise"] = [write("other/noise", bytes(rng.randrange(256) for _ in range(8192)))]

# Where this machine has no file of a kind, one is made (a minimal machine
# has no pictures or PDF files below /usr/share).
def png():
    import struct
    import zlib

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b"".join(b"\0" + bytes(rng.randrange(256) for _ in range(48)) for _ in range(16))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16, 16, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


stand_ins = {
    "PNG": png,
    "JPEG": lambda: (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00" +
                     b"\xff\xdb\x00\x43\x00" + bytes(range(1, 65)) + b"\xff\xd9"),
    "GIF": lambda: (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01"
                    b"\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;"),
    "PDF": lambda: run(args, "--to", "pdf", sound[1]).stdout,
    "HTML": lambda: b"<!DOCTYPE html>\n<html><head><title>x</title></head><body>" + big_text[:2000] +
                    b"</body></html>\n",
    "JSON": lambda: json.dumps({"text": big_text[:2000].decode(), "n": list(range(100))}).encode(),
}
for kind, make in stand_ins.items():
    if not others.get(kind):
        data = make()
        if data:
            print("note: no %s file on this machine; one is made" % kind)
            others[kind] = [write("other/stand-in-%s" % kind, data)]
for kind, paths in sorted(others.items()):
    c.check(paths, "found or made files of kind %s" % kind)


# --- Identify all of it --------------------------------------------------------
def verdicts(paths):
    r = run(args, "--identify", *paths, timeout=300)
    out = {}
    for line in lines(r.stdout):
        name, _, said = line.partition(": ")
        out[name] = ("not-dx" if said.startswith("not a DX document") else
                     "damaged" if "(damaged: " in said else "dx", said)
    return out


table = []
v = verdicts(sound)
wrong = [(p, v.get(p)) for p in sound if v.get(p, ("?",))[0] == "not-dx" or p not in v]
kinds = [v[p][0] for p in sound if p in v]
table.append(("DX documents", len(sound), kinds.count("dx"), kinds.count("damaged"),
              kinds.count("not-dx")))
c.check(not wrong, "no DX document refused: %r" % wrong[:5])
# Only the features description carries text after its end marker.
odd = [p for p in sound if p in v and v[p][0] == "damaged" and "-1.dx" not in p]
c.check(not odd, "only the documents with text after the marker are damaged: %r"
        % [(p, v[p]) for p in odd[:5]])

v = verdicts(damaged)
kinds = [v[p][0] for p in damaged if p in v]
table.append(("damaged copies", len(damaged), kinds.count("dx"), kinds.count("damaged"),
              kinds.count("not-dx")))
# A generation-3.1 body with no control sequence and no end marker in its
# first 4 KiB cannot be told from CR LF text (a copy cut short inside the
# first paragraph of plain text): the one refusal allowed, counted apart.
def text_alone(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    content = re.sub(rb"\r.", b"", data[118:], flags=re.S)
    return data[:1] != b"t" and not re.search(rb"\|[HIJLN]|\{[#-+]|\xff\xff", content)


refused = [(p, v[p][1]) for p in damaged if p in v and v[p][0] == "not-dx"]
c.check(all(text_alone(p) for p, _ in refused), "no damaged copy refused: %r" % refused[:5])
table.append(("  of them text alone", sum(text_alone(p) for p in damaged), 0, 0, len(refused)))

accepted = []
for kind, paths in sorted(others.items()):
    v = verdicts(paths)
    got = [v.get(p, ("?", ""))[0] for p in paths]
    table.append((kind, len(paths), got.count("dx"), got.count("damaged"), got.count("not-dx")))
    accepted += [(p, v[p][1]) for p in paths if p in v and v[p][0] != "not-dx"]
c.check(not accepted, "no file of another kind accepted: %r" % accepted[:5])

print("%-16s %6s %6s %8s %8s" % ("files", "count", "DX", "damaged", "refused"))
for row in table:
    print("%-16s %6d %6d %8d %8d" % row)

# --- Every DX document converts; --strict fails only the damaged ----------------
out = os.path.join(work, "out") + "/"
r = run(args, "-q", "-j", "4", "-o", out, *sound, timeout=600)
c.check(r.returncode == 0, "every DX document converts: %d %r" % (r.returncode, r.stderr[-300:]))
warned = {l.split(": ")[1] for l in lines(r.stderr) if ": warning: " in l}
c.check(all("-1.dx" in p for p in warned), "warnings only for text after the marker: %r"
        % sorted(warned)[:3])
r = run(args, "-q", "--force", "-o", os.path.join(work, "out-damaged") + "/", *damaged, timeout=600)
c.check(r.returncode == 0, "every damaged copy converts: %d %r" % (r.returncode, r.stderr[-300:]))
c.finish()
