"""Where dxconv writes, and that it never destroys a file: an output that is
one of the inputs is refused before any work; a symbolic link is written
through, a regular file keeps its permission bits, a FIFO or device is
written in place; the temporary file is reached only through its descriptor
between its creation and the rename (seen under strace)."""

import atexit
import hashlib
import os
import re
import shutil
import stat
import subprocess
import tempfile
import threading

from dxconv_testlib import Build, Checker, dx30, dx31, lines, parse_args, read, run, write_file

args = parse_args(__doc__)
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-outputs-")
TEXT = b"Keep|Jthis|J"
EXPECTED = b"Keep\nthis\n"


def path(name):
    return os.path.join(work, name)


def write(name, data, mode=None):
    return write_file(path(name), data, mode)


# --- an output that is an input is refused, before any work ----------------------
def same_file_cases():
    doc = write("same/v.dx", dx30(TEXT))
    other = write("same/other.dx", dx31(TEXT))
    link = path("same/link.txt")
    os.symlink("v.dx", link)
    hard = path("same/hard.txt")
    os.link(doc, hard)
    named_txt = write("same/d/a.txt", dx30(TEXT))  # a document that happens to end in .txt
    named_dx = write("same/d/a.dx", dx31(TEXT))    # whose output is a.txt
    hard_dx = write("same/hard.dx", dx31(TEXT))    # whose output is hard.txt
    return [
        # (what, argv, output named in the message, input named, stdout file)
        ("itself", ["-o", doc, doc], doc, doc, None),
        ("itself by another path", ["-o", path("same/../same/v.dx"), doc],
         path("same/../same/v.dx"), doc, None),
        ("a link to it", ["-o", link, doc], link, doc, None),
        ("a hard link to it", ["-o", hard, doc], hard, doc, None),
        ("a batch into the inputs' folder", ["-o", path("same/d") + "/", named_txt, named_dx],
         path("same/d/a.txt"), named_txt, None),
        ("a batch where one output is another input", ["-o", path("same") + "/", "--to", "text",
                                                        other, hard, hard_dx],
         path("same/hard.txt"), hard, None),
        ("standard output appended to it", [doc], "standard output", doc, doc),
    ]


for what, argv, out_named, in_named, stdout_file in same_file_cases():
    before = {p: read(p) for p in (path("same/v.dx"), path("same/other.dx"), path("same/d/a.txt"))}
    listing = sorted(os.listdir(path("same"))), sorted(os.listdir(path("same/d")))
    if stdout_file:
        with open(stdout_file, "ab") as out:
            r = run(args, *argv, stdout=out)
    else:
        r = run(args, *argv)
    err = lines(r.stderr)
    c.check(r.returncode == 2 and len(err) == 1 and out_named in err[0] and in_named in err[0]
            and "same file" in err[0], "%s: refused naming both: %d %r" % (what, r.returncode, err))
    c.check(all(read(p) == b for p, b in before.items()), "%s: every input unchanged" % what)
    c.check((sorted(os.listdir(path("same"))), sorted(os.listdir(path("same/d")))) == listing,
            "%s: nothing written" % what)

# --- links, permission bits, owners ------------------------------------------------
doc = write("in/doc.dx", dx30(TEXT))
target = write("elsewhere/target.txt", b"old", mode=0o640)
link = path("links/out.txt")
os.makedirs(os.path.dirname(link))
os.symlink(os.path.relpath(target, os.path.dirname(link)), link)
r = run(args, "-o", link, doc)
c.check(r.returncode == 0 and os.path.islink(link) and read(target) == EXPECTED,
        "a symbolic link is written through: %r" % r.stderr)
c.check(stat.S_IMODE(os.stat(target).st_mode) == 0o640, "its target keeps mode 640")
c.check(os.listdir(path("links")) == ["out.txt"] and os.listdir(path("elsewhere")) == ["target.txt"],
        "no temporary file is left beside the link or the target")

dangling = path("links/new.txt")
os.symlink("../elsewhere/sub/created.txt", dangling)
os.makedirs(path("elsewhere/sub"))
r = run(args, "-o", dangling, doc)
c.check(r.returncode == 0 and os.path.islink(dangling) and
        read(path("elsewhere/sub/created.txt")) == EXPECTED,
        "a dangling link gets its target created: %r" % r.stderr)

for mode, umask in [(0o640, 0o022), (0o600, 0o022), (0o664, 0o077), (0o444, 0o022)]:
    out = write("modes/out-%o-%o.txt" % (mode, umask), b"old", mode=mode)
    r = run(args, "-o", out, doc, preexec_fn=lambda u=umask: os.umask(u))
    c.check(r.returncode == 0 and read(out) == EXPECTED and
            stat.S_IMODE(os.stat(out).st_mode) == mode,
            "a %o file under umask %o keeps its bits: %o %r"
            % (mode, umask, stat.S_IMODE(os.stat(out).st_mode), r.stderr))
fresh = path("modes/fresh.txt")
r = run(args, "-o", fresh, doc, preexec_fn=lambda: os.umask(0o027))
c.check(stat.S_IMODE(os.stat(fresh).st_mode) == 0o640, "a new file takes 666 less the umask")

# --- outputs that are not regular files: written in place, never replaced --------
fifo = path("special/fifo")
os.makedirs(os.path.dirname(fifo))
os.mkfifo(fifo)
got = []
reader = threading.Thread(target=lambda: got.append(read(fifo)), daemon=True)
reader.start()
r = run(args, "-o", fifo, doc, timeout=30)
reader.join(30)
c.check(r.returncode == 0 and got == [EXPECTED] and stat.S_ISFIFO(os.lstat(fifo).st_mode),
        "a FIFO output (standing in for a device) is written in place: %r %r" % (got, r.stderr))
c.check(os.listdir(path("special")) == ["fifo"], "nothing beside the FIFO")
# A device of our own (as root: a null device in the work folder), never the
# system's, so that a faulty build cannot replace /dev/null.
null = path("special/null")
try:
    os.mknod(null, stat.S_IFCHR | 0o666, os.makedev(1, 3))
except (PermissionError, OSError):
    null = None
if null:
    r = run(args, "-o", null, doc)
    c.check(r.returncode == 0 and stat.S_ISCHR(os.lstat(null).st_mode),
            "a device is written, not replaced: %r" % r.stderr)
    os.remove(null)
fifo_dir = path("special/batch")
os.makedirs(fifo_dir)
os.mkfifo(os.path.join(fifo_dir, "doc.txt"))
got = []
reader = threading.Thread(target=lambda: got.append(read(os.path.join(fifo_dir, "doc.txt"))), daemon=True)
reader.start()
r = run(args, "-q", "-o", fifo_dir + "/", doc, write("in/two.dx", dx31(TEXT)), timeout=30)
reader.join(30)
c.check(r.returncode == 0 and got == [EXPECTED] and sorted(os.listdir(fifo_dir)) == ["doc.txt", "two.txt"]
        and stat.S_ISFIFO(os.lstat(os.path.join(fifo_dir, "doc.txt")).st_mode),
        "a FIFO among a batch's outputs stays a FIFO: %r" % r.stderr)

# --- a temporary folder that cannot be used: the office formats fail ------------
# DOCX and ODT are built in the temporary folder.  When it is missing, not a
# folder, full or past the file-size limit, the conversion fails, says why,
# reports "failed" and leaves the earlier output as it was.
# Words that do not repeat, so that the package stays big once deflated.
big = write("tmpdir/big.dx", dx30(b"".join(b"Paragraph %d, %s.|J" % (
    i, hashlib.sha256(b"%d" % i).hexdigest().encode()) for i in range(4000))))
tiny = path("tmpdir/tiny")
os.makedirs(tiny)
try:
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", tiny], check=True,
                   capture_output=True)
    # Unmounted however the test ends, a failed check or an exception.
    atexit.register(subprocess.run, ["umount", tiny], check=False, stderr=subprocess.DEVNULL)
except (OSError, subprocess.CalledProcessError):
    print("note: cannot mount a small tmpfs here; the full-folder case is skipped")
    tiny = None


def file_size_limit():
    import resource
    import signal
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a write past the limit fails with EFBIG
    resource.setrlimit(resource.RLIMIT_FSIZE, (32 * 1024, 32 * 1024))


unusable = [
    ("a missing temporary folder", {"TMPDIR": path("tmpdir/missing")}, None, "No such file"),
    ("a temporary folder that is a file", {"TMPDIR": write("tmpdir/plain", b"x")}, None,
     "Not a directory"),
    ("a full temporary folder", {"TMPDIR": tiny}, None, "No space left"),
    ("a file-size limit", None, file_size_limit, "File too large"),
]
if "docx" not in Build(args).formats:
    print("note: this dxconv was built without DOCX and ODT; the temporary-folder cases are skipped")
    unusable = []
for n, (what, env, preexec, because) in enumerate(unusable):
    if env and None in env.values():
        continue
    for fmt in ("docx", "odt"):
        out = write("tmpdir/out%d%s/good.%s" % (n, fmt, fmt), b"the earlier, good output")
        report = path("tmpdir/report.jsonl")
        if os.path.exists(report):
            os.remove(report)
        r = run(args, "--to", fmt, "--report", report, "-o", out, big, env=env,
                preexec_fn=preexec)
        err = r.stderr.decode(errors="replace")
        c.check(r.returncode != 0 and because in err and "cannot write " + out in err,
                "%s, %s: fails and says why: %d %r" % (what, fmt, r.returncode, err))
        c.check(read(out) == b"the earlier, good output" and
                os.listdir(os.path.dirname(out)) == ["good." + fmt],
                "%s, %s: the earlier output is kept, nothing beside it" % (what, fmt))
        c.check('"status":"failed"' in read(report).decode(),
                "%s, %s: reported failed: %r" % (what, fmt, read(report)))
    # To standard output: nothing written, a failure.
    r = run(args, "--to", "docx", "-o", "-", big, env=env, preexec_fn=preexec)
    c.check(r.returncode != 0 and r.stdout == b"" and because in r.stderr.decode(),
            "%s, standard output: fails: %r" % (what, r.stderr))
if tiny:
    subprocess.run(["umount", tiny], check=False, stderr=subprocess.DEVNULL)

# --- the PDF's face missing: no PDF of boxes ---------------------------------------
# A font system without DejaVu Sans Mono (none at all, or another face
# only): the PDF fails and names the face and its package; an earlier file
# stays, standard output gets nothing.
def font_config(name, *font_files):
    folder = path("fonts/" + name)
    os.makedirs(folder)
    for f in font_files:
        shutil.copy(f, folder)
    conf = os.path.join(folder, "fonts.conf")
    with open(conf, "w") as f:
        f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>'
                '<dir>%s</dir><cachedir>%s/cache</cachedir></fontconfig>\n' % (folder, folder))
    return conf


proportional = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
faceless = [("no face at all", font_config("none"), "no face")]
if os.path.exists(proportional):
    faceless.append(("another face only", font_config("other", proportional), "DejaVu Sans;"))
for what, conf, offers in faceless:
    out = write("fonts/out/%s.pdf" % what.replace(" ", "-"), b"the earlier, good PDF")
    r = run(args, "--to", "pdf", "-o", out, doc, env={"FONTCONFIG_FILE": conf})
    err = r.stderr.decode(errors="replace")
    c.check(r.returncode != 0 and "DejaVu Sans Mono, is not installed" in err and offers in err
            and "fonts-dejavu-core" in err, "%s: the PDF fails and says why: %r" % (what, err))
    c.check(read(out) == b"the earlier, good PDF", "%s: the earlier PDF is kept" % what)
    r = run(args, "--to", "pdf", "-o", "-", doc, env={"FONTCONFIG_FILE": conf})
    c.check(r.returncode != 0 and r.stdout == b"", "%s: nothing on standard output" % what)

# --- the temporary file: created once, then reached only by its descriptor -------
strace = shutil.which("strace")
probe = subprocess.run([strace, "-o", os.devnull, "true"], capture_output=True) if strace else None
if not strace or probe.returncode != 0:
    print("note: strace is not usable here; the temporary-file check is skipped")
else:
    out = write("race/out.txt", b"old", mode=0o644)
    log = path("race.log")
    env = dict(os.environ)
    env.pop("DXFILTER_MODULE", None)
    env.pop("DXCONV_MODULE", None)
    # A sanitizer build: the leak checker cannot work under ptrace.
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    r = subprocess.run([strace, "-f", "-qq", "-o", log, "-e", "trace=%file,%desc",
                        args.dxconv, "--module", args.module, "-o", out, doc],
                       capture_output=True, env=env, preexec_fn=lambda: os.umask(0o077))
    c.check(r.returncode == 0 and read(out) == EXPECTED and
            stat.S_IMODE(os.stat(out).st_mode) == 0o644, "converted under strace: %r" % r.stderr)
    calls = [l.split(None, 1)[1] if l[:1].isdigit() else l for l in open(log).read().splitlines()]
    create = [i for i, l in enumerate(calls)
              if re.match(r'openat\(.*"[^"]*/\.out\.txt\.[A-Za-z0-9]{6}", .*O_CREAT.*O_EXCL', l)]
    c.check(len(create) == 1, "the temporary file is created once, with O_EXCL: %r"
            % [l for l in calls if ".out.txt." in l])
    if create:
        temp = re.search(r'"([^"]*/\.out\.txt\.[A-Za-z0-9]{6})"', calls[create[0]]).group(1)
        after = calls[create[0] + 1:]
        by_name = [l for l in after if temp in l or '"%s"' % out in l]
        c.check(len(by_name) == 1 and by_name[0].startswith("rename("),
                "after its creation the temporary file is named only by the rename: %r" % by_name)
        c.check(any(l.startswith("fchmod(") for l in after) and
                not any(re.match(r"(chmod|fchmodat|chown|lchown|fchownat|truncate)\(", l)
                        for l in after),
                "its mode is set through the descriptor: %r"
                % [l for l in after if "chmod" in l or "chown" in l])

shutil.rmtree(work)
c.finish()
