"""dxconv as a program: usage and option errors, formats by name and by
extension, exit codes, batches with failing files, outputs written whole or
not at all, true figures, module lookup, progress on a terminal."""

import os
import pty
import re
import shutil
import subprocess
import tempfile
import time

from dxconv_testlib import Build, Checker, dx30, dx31, lines, parse_args, read, run, write_file

args = parse_args(__doc__)
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-cli-")


def write(name, data):
    return write_file(os.path.join(work, name), data)


good1 = write("in/good1.dx", dx30(b"First|Jdocument|J", 4))
good2 = write("in/good2.dx", dx31(b"Second\r\n document|J"))
# Cut inside a record: decodes as far as it goes, which is no failure.
truncated = write("in/truncated.dx", dx30(b"Cut short here|J", 64)[:-6])
empty = write("in/empty.dx", b"")
missing = os.path.join(work, "in/missing.dx")

# --- help, version, usage errors ---------------------------------------------
r = run(args, "--help")
c.check(r.returncode == 0 and b"Usage: dxconv [options] FILE..." in r.stdout, "--help")
r = run(args, "--version")
out = lines(r.stdout)
c.check(r.returncode == 0 and out[0].startswith("dxconv ") and
        out[-1].startswith("module %s: " % args.module) and "built " in out[-1],
        "--version names the module and its answer: %r" % out)
# The formats it has, each one it lacks with what to install, and the hashes.
build = Build(args)
all_formats = ["text", "html", "rtf", "trace", "docx", "odt", "pdf", "markdown", "gfm", "pandoc"]
lacking = [f for f in all_formats if f not in build.formats]
c.check(out[1] == "formats: " + ", ".join(f for f in all_formats if f in build.formats) and
        {"text", "html", "rtf", "trace", "markdown", "gfm", "pandoc"} <= build.formats and
        [x.split()[0] for x in out[2:2 + len(lacking)]] == [f.upper() for f in lacking] and
        all("was not built: install " in x for x in out[2:2 + len(lacking)]) and
        out[2 + len(lacking)].startswith("report hashes: ") and len(out) == 4 + len(lacking),
        "--version lists the formats built and those not: %r" % out)

not_a_dir = write("plain-file", b"x")
for argv, message in [
    ([], "no input files"),
    (["--to", "wpd", good1], "unknown format 'wpd' (text, html, rtf, trace, docx, odt, pdf, markdown, gfm or pandoc)"),
    (["-j", "0", good1], "-j wants a number"),
    (["-j", "x", good1], "-j wants a number"),
    (["--bogus", good1], "unknown option --bogus"),
    (["--bogus=3", good1], "unknown option --bogus"),
    (["-xf", good1], "unknown option -x"),
    (["-qz", good1], "unknown option -z"),
    (["-o"], "option -o needs an argument"),
    ([good1, "--to"], "option --to needs an argument"),
    ([good1, "--module"], "option --module needs an argument"),
    (["--max-amplification", "0.5", good1], "--max-amplification wants a number of at least 1"),
    ([good1, good2], "several input files need -o DIRECTORY"),
    (["-o", "-", good1, good2], "cannot all go to standard output"),
    (["-r", "-o", "-", good1], "-r writes a folder tree; -o - does not apply"),
    (["--paper", "a4", "-o", os.path.join(work, "x.html"), good1],
     "--paper applies to docx, odt and pdf output only"),
    (["-", "-"], "standard input (-) can be read only once"),
    (["-o", os.path.join(work, "x.html"), good1, good2],
     "with several inputs must be an existing directory or end in /"),
    (["-o", not_a_dir + "/", good1, good2], "not a directory"),
    (["--layout", "--to", "html", good1], "--layout applies to text output only"),
    (["--layout", "-o", os.path.join(work, "x.html"), good1], "--layout applies to text output only"),
    (["--identify", "-o", work, good1], "-o does not apply"),
    # An extension that names no format says which do, unless --to chooses.
    (["-o", os.path.join(work, "x.epub"), good1],
     "-o %s: the extension names no format (text, html, rtf, trace, docx, odt, pdf, "
     % os.path.join(work, "x.epub")),
]:
    r = run(args, *argv)
    err = lines(r.stderr)
    c.check(r.returncode == 2 and err and err[0].startswith("dxconv: ") and message in err[0],
            "usage error %r: status %d, %r" % (argv, r.returncode, err))
    c.check(r.stdout == b"", "usage error %r writes nothing to stdout" % argv)
c.check(not os.path.exists(os.path.join(work, "x.html")), "no directory made for a refused -o")

# Format names in any case, with the usual aliases; without --to the output
# name's extension chooses.
formats = {"text": b"First\ndocument\n", "html": b"<!DOCTYPE html>", "rtf": b"{\\rtf1",
           "trace": b'{"call":', "pdf": b"%PDF-", "zip": b"PK\x03\x04", "markdown": b"First\\\n",
           "pandoc": b'{"pandoc-api-version":'}
for name, kind in [("HTML", "html"), ("htm", "html"), ("Txt", "text"), ("TEXT", "text"),
                   ("jsonl", "trace"), ("RTF", "rtf"), ("md", "markdown"), ("GFM", "markdown"),
                   ("pandoc", "pandoc")]:
    r = run(args, "--to", name, good1)
    c.check(r.returncode == 0 and r.stdout.startswith(formats[kind]),
            "--to %s is %s: %r" % (name, kind, r.stdout[:20]))
os.makedirs(os.path.join(work, "ext"))
for ext, kind in [(".txt", "text"), (".html", "html"), (".HTM", "html"), (".rtf", "rtf"),
                  (".jsonl", "trace"), ("", "text"), (".PDF", "pdf"), (".docx", "zip"),
                  (".odt", "zip"), (".md", "markdown"), (".json", "pandoc")]:
    dest = os.path.join(work, "ext", "doc" + ext)
    r = run(args, "-o", dest, good1)
    fmt = ext[1:].lower() if kind in ("pdf", "zip") else kind
    if fmt in build.formats:
        c.check(r.returncode == 0 and read(dest).startswith(formats[kind]),
                "-o doc%s writes %s: %r" % (ext, kind, r.stderr))
    else:  # a build without it says what to install, and writes nothing
        c.check(r.returncode == 2 and not os.path.exists(dest) and
                lines(r.stderr)[0].startswith("dxconv: %s output was not built: install "
                                              % fmt.upper()),
                "-o doc%s from a build without %s: %r" % (ext, fmt, r.stderr))
dest = os.path.join(work, "ext", "forced.html")
r = run(args, "--to", "text", "-o", dest, good1)
c.check(read(dest) == formats["text"], "--to wins over the extension")
dest = os.path.join(work, "ext", "doc.epub")
r = run(args, "--to", "html", "-o", dest, good1)
c.check(r.returncode == 0 and read(dest).startswith(formats["html"]),
        "--to says the format of an unknown extension: %r" % r.stderr)

r = subprocess.run([args.dxconv, "--module", os.path.join(work, "nope.so"), good1],
                   capture_output=True)
c.check(r.returncode == 2 and b"cannot load the filter module" in r.stderr,
        "a module that cannot be loaded: %d %r" % (r.returncode, r.stderr))

# --- one input -----------------------------------------------------------------
r = run(args, good1)
c.check(r.returncode == 0 and r.stdout == b"First\ndocument\n" and r.stderr == b"",
        "one input to stdout: %r %r" % (r.stdout, r.stderr))
r = run(args, "--to", "text", good2)
c.check(r.stdout == b"Second document\n", "generation 3.1 to stdout: %r" % r.stdout)
r = run(args, empty)
c.check(r.returncode == 1 and r.stdout == b"" and
        lines(r.stderr) == ["dxconv: %s: not a DX document (empty file)" % empty],
        "an empty document fails with one line: %r" % r.stderr)

out = os.path.join(work, "single/out.html")
os.makedirs(os.path.dirname(out))
r = run(args, "--to", "html", "-o", out, good1)
c.check(r.returncode == 0 and read(out).startswith(b"<!DOCTYPE html>"), "-o FILE")
c.check(os.listdir(os.path.dirname(out)) == ["out.html"], "no temporary file is left")
r = run(args, "--to", "rtf", "-o", os.path.dirname(out), good1)
c.check(r.returncode == 0 and os.path.exists(os.path.join(os.path.dirname(out), "good1.rtf")),
        "-o DIRECTORY for one input")
r = run(args, "-o", os.path.join(work, "slash") + "/", good1)
c.check(r.returncode == 0 and os.listdir(os.path.join(work, "slash")) == ["good1.txt"],
        "-o NEW-DIRECTORY/ for one input")

# A failed run leaves an existing output as it was.
precious = write("single/kept.txt", b"precious")
r = run(args, "-o", precious, empty)
c.check(r.returncode == 1 and read(precious) == b"precious", "failed run keeps the old output")
c.check(sorted(os.listdir(os.path.dirname(out))) == ["good1.rtf", "kept.txt", "out.html"],
        "failed run leaves nothing behind: %r" % os.listdir(os.path.dirname(out)))

# --- batches -------------------------------------------------------------------
batch = os.path.join(work, "batch")
os.makedirs(batch)
with open(os.path.join(batch, "empty.txt"), "wb") as f:
    f.write(b"from an earlier run")
r = run(args, "-o", batch, "-j", "3", good1, empty, good2, missing, truncated)
err = sorted(lines(r.stderr))
c.check(r.returncode == 1, "a batch with failures exits 1, not %d" % r.returncode)
c.check(("dxconv: %s: not a DX document (empty file)" % empty) in err, "empty reported: %r" % err)
c.check(("dxconv: %s: No such file or directory" % missing) in err, "missing reported: %r" % err)
c.check(("dxconv: %s: warning: cut short inside a record at byte 118 (6 bytes missing)" % truncated) in err,
        "cut short reported: %r" % err)
# True figures: the sizes of the documents, each once.
size = sum(os.path.getsize(p) for p in (good1, empty, good2, truncated))
c.check(any(re.match(r"dxconv: 5 files: 3 converted, 0 skipped, 1 not DX, 1 damaged, 1 failed; "
                     r"%d B in [0-9.]+ s \([0-9.]+ [KMG]?i?B/s\)$" % size, e) for e in err),
        "batch summary with %d B: %r" % (size, err))
c.check(len(err) == 4, "one line per failure and warning, and the summary: %r" % err)
c.check(b"\x1b" not in r.stderr, "no progress line when stderr is no terminal")
c.check(sorted(os.listdir(batch)) == ["empty.txt", "good1.txt", "good2.txt", "truncated.txt"],
        "outputs of the batch: %r" % sorted(os.listdir(batch)))
c.check(read(os.path.join(batch, "empty.txt")) == b"from an earlier run",
        "a failing input leaves the earlier output alone")
c.check(read(os.path.join(batch, "good1.txt")) == run(args, good1).stdout, "good1 converted")
c.check(read(os.path.join(batch, "good2.txt")) == b"Second document\n", "good2 converted")
c.check(read(os.path.join(batch, "truncated.txt")) == b"Cut short \n",
        "truncated decodes as far as it goes: %r" % read(os.path.join(batch, "truncated.txt")))

r = run(args, "-q", "-o", os.path.join(work, "fresh/er/still") + "/", "--to", "trace", good1, good2)
c.check(r.returncode == 0 and r.stderr == b"", "all good: exit 0, quiet: %r" % r.stderr)
c.check(sorted(os.listdir(os.path.join(work, "fresh/er/still"))) == ["good1.jsonl", "good2.jsonl"],
        "-o DIR/ creates the directory and its parents; trace outputs are .jsonl")
r = run(args, "-q", "-o", os.path.join(work, "deep/er/one.txt"), good1)
c.check(r.returncode == 0 and read(os.path.join(work, "deep/er/one.txt")) == formats["text"],
        "-o FILE creates the file's directory with its parents")

# Two inputs that would write one output fail, each naming the other; the
# rest convert.
twin = write("other/good1.DX;2", dx31(b"twin|J"))
twins = os.path.join(work, "twins")
r = run(args, "-q", "-o", twins + "/", good1, twin, good2)
err = lines(r.stderr)
clash = os.path.join(twins, "good1.txt")
c.check(r.returncode == 1 and os.listdir(twins) == ["good2.txt"] and
        sorted(err) == sorted(["dxconv: %s: %s is also the output of %s; written for none of them"
                               % (a, clash, b) for a, b in [(good1, twin), (twin, good1)]]),
        "same output name twice: %d %r %r" % (r.returncode, os.listdir(twins), err))

# A message is one line whatever the names in it: a name with a line end,
# in the input and in the reason that names the other input.
nl_a = write("nl-a/two\nlines.dx", dx31(b"a|J"))
nl_b = write("nl-b/two\nlines.DX;1", dx31(b"b|J"))
r = run(args, "-q", "-o", os.path.join(work, "nl-out") + "/", nl_a, nl_b)
err = r.stderr.decode().splitlines()
c.check(r.returncode == 1 and len(err) == 2 and all("two\\nlines" in l for l in err),
        "names in messages stay on one line: %r" % err)

# The same outputs whatever the number of workers.
many = [write("many/d%02d.dx" % i, dx31(b"".join(b"p%d line %d|J" % (i, n)
                                                   for n in range(i * 20))))
        for i in range(12)]
r1 = run(args, "-q", "-j", "1", "-o", os.path.join(work, "j1") + "/", *many)
r8 = run(args, "-q", "-j", "8", "-o", os.path.join(work, "j8") + "/", *many)
c.check(r1.returncode == 0 and r8.returncode == 0, "parallel batches succeed")
for name in sorted(os.listdir(os.path.join(work, "j1"))):
    c.check(read(os.path.join(work, "j1", name)) == read(os.path.join(work, "j8", name)),
            "-j 8 gives what -j 1 gives for %s" % name)

# --- identify --------------------------------------------------------------------
r = run(args, "--identify", good1, good2, missing, empty)
c.check(r.returncode == 1, "identify with a missing file exits 1")
c.check(lines(r.stdout) == ["%s: 3.0 DEC DX 3.0 and below" % good1,
                            "%s: 3.1 DEC DX 3.1" % good2,
                            "%s: not a DX document (empty file)" % empty], "identify: %r" % r.stdout)
c.check(lines(r.stderr) == ["dxconv: %s: No such file or directory" % missing],
        "identify: a file that cannot be read goes to stderr: %r" % r.stderr)

# A name is one line whatever its bytes: control characters and bytes that
# are not UTF-8 escaped; with -0 written as they are, each ended by a NUL.
odd = write(b"odd/two\nlines\x1b\xff.dx".decode("utf-8", "surrogateescape"), dx31(b"x|J"))
r = run(args, "--identify", odd, good1)
c.check(r.stdout.splitlines() == [os.fsencode(os.path.dirname(odd)) +
                                  b"/two\\nlines\\x1b\\xff.dx: 3.1 DEC DX 3.1",
                                  os.fsencode(good1) + b": 3.0 DEC DX 3.0 and below"],
        "--identify escapes a name: %r" % r.stdout)
r = run(args, "--identify", "-0", "--files-from", "-", input=os.fsencode(odd) + b"\0")
c.check(r.stdout == os.fsencode(odd) + b": 3.1 DEC DX 3.1\0", "--identify -0: %r" % r.stdout)

# Binary output is not written to a terminal unless -o - asks for it.
for argv, refused in [(["--to", "docx", good1], True), (["--to", "pdf", "-o", "-", good1], False),
                      (["--to", "html", good1], False)]:
    master, slave = pty.openpty()
    p = subprocess.Popen([args.dxconv, "--module", args.module, *argv], stdout=slave,
                         stderr=subprocess.PIPE)
    os.close(slave)
    while True:  # the terminal read as dxconv writes it
        try:
            if not os.read(master, 65536):
                break
        except OSError:
            break
    os.close(master)
    p.stderr = p.stderr.read()
    p.wait()
    c.check((p.returncode == 2 and b"standard output is a terminal" in p.stderr) if refused
            else p.returncode == 0, "%r to a terminal: %d %r" % (argv, p.returncode, p.stderr))

# --- finding the module ---------------------------------------------------------
for variable in ("DXFILTER_MODULE", "DXCONV_MODULE"):
    env = dict(os.environ, **{variable: args.module})
    r = subprocess.run([args.dxconv, good1], capture_output=True, env=env)
    c.check(r.returncode == 0 and r.stdout == b"First\ndocument\n", variable)

# An installed layout: bin/dxconv with the module in ../lib.
inst = os.path.join(work, "prefix")
os.makedirs(os.path.join(inst, "bin"))
os.makedirs(os.path.join(inst, "lib"))
shutil.copy(args.dxconv, os.path.join(inst, "bin", "dxconv"))
shutil.copy(args.module, os.path.join(inst, "lib", "libdxfilter.so.1"))
env = {k: v for k, v in os.environ.items()
       if k not in ("DXFILTER_MODULE", "DXCONV_MODULE", "LD_LIBRARY_PATH")}
r = subprocess.run([os.path.join(inst, "bin", "dxconv"), good1], capture_output=True, env=env)
c.check(r.returncode == 0 and r.stdout == b"First\ndocument\n",
        "module found in ../lib of the program: %r" % r.stderr)
os.remove(os.path.join(inst, "lib", "libdxfilter.so.1"))
shutil.copy(args.module, os.path.join(inst, "bin", "libdxfilter.so"))
r = subprocess.run([os.path.join(inst, "bin", "dxconv"), good1], capture_output=True, env=env)
c.check(r.returncode == 0, "module found beside the program: %r" % r.stderr)

# --- progress on a terminal ----------------------------------------------------
master, slave = pty.openpty()
p = subprocess.Popen([args.dxconv, "--module", args.module, "-o",
                      os.path.join(work, "tty") + "/", *many], stdout=subprocess.DEVNULL,
                     stderr=slave)
os.close(slave)
seen = b""
while True:
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
p.wait()
os.close(master)
c.check(p.returncode == 0 and b"dxconv: 12 files: 12 converted," in seen,
        "summary on a terminal: %r" % seen)
total = sum(os.path.getsize(m) for m in many)
c.check(re.search(rb"\r\x1b\[Kdxconv: \d+/12 files, [0-9.]+ [KMG]?i?B of [0-9.]+ [KMG]?i?B, [0-9.]+ [KMG]?i?B/s", seen),
        "a progress line on a terminal: %r" % seen)
c.check(("0 failed; %.1f KiB in" % (total / 1024.0)).encode() in seen,
        "the summary counts the documents' %d bytes: %r" % (total, seen[-120:]))
c.check(seen.endswith(b"\r\x1b[Kdxconv: 12 files: 12 converted, 0 skipped, 0 not DX, "
                      b"0 damaged, 0 failed; " +
                      seen.rsplit(b"failed; ", 1)[-1]), "the progress line is cleared first")

# --- interrupted -----------------------------------------------------------------
# A signal in the middle of a conversion leaves no temporary file behind.
big = write("big/big.dx", dx31(b"A long document goes on and on.|J" * 600000))
target = os.path.join(work, "interrupted")
os.makedirs(target)
p = subprocess.Popen([args.dxconv, "--module", args.module, "--to", "trace", "-o",
                      os.path.join(target, "big.jsonl"), big], stderr=subprocess.DEVNULL)
deadline = time.time() + 10
while time.time() < deadline and not os.listdir(target) and p.poll() is None:
    time.sleep(0.005)
p.terminate()
p.wait()
if p.returncode == 0:
    print("note: the conversion ended before the signal; nothing to check")
else:
    c.check(p.returncode == -15 and os.listdir(target) == [],
            "terminated: status %d, left %r" % (p.returncode, os.listdir(target)))

shutil.rmtree(work)
c.finish()
