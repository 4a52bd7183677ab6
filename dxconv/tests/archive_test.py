"""dxconv on archives: --info, trees (-r), lists (--files-from), resumable
batches (--skip-existing, --update) and the JSON-lines report."""

import base64
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from dxconv_testlib import Build, Checker, dx30, dx31, parse_args, read, run, samples, write_file

args = parse_args(__doc__)
c = Checker()
work = tempfile.mkdtemp(prefix="dxconv-archive-")


def write(rel, data):
    return write_file(os.path.join(work, rel), data)


build = Build(args)


def sha(path):
    """The hash a report line holds for a file: null from a dxconv built
    without hashes."""
    return hashlib.sha256(read(path)).hexdigest() if build.hashes else None


def json_lines(b):
    """Every line parsed; a line that is not one whole JSON object fails."""
    out = []
    for line in b.decode("utf-8").splitlines():
        try:
            out.append(json.loads(line))
        except ValueError:
            c.check(False, "not a JSON line: %r" % line)
    return out


def report_of(path):
    """The report's lines for inputs, and its summary lines."""
    lines = json_lines(read(path))
    return [e for e in lines if "summary" not in e], [e for e in lines if "summary" in e]


def files_below(top):
    found = []
    for d, _, names in os.walk(top):
        found += [os.path.relpath(os.path.join(d, n), top) for n in names]
    return sorted(found)


def text_of(path):
    r = run(args, path)
    return r.stdout.decode("utf-8")


def warnings_of(path):
    """The damage warnings a conversion of `path` prints."""
    r = run(args, path)
    mark = "dxconv: %s: warning: " % path
    return [l[len(mark):] for l in r.stderr.decode("utf-8").splitlines() if l.startswith(mark)]


PNG = b"\x89PNG\r\n\x1a\n" + b"\0" * 200
TEXT = b"Just a text file, longer than a header would be.\n" * 5

# --- --info ------------------------------------------------------------------
# The figures agree with what the text output shows: a line per paragraph,
# words split at white space, characters other than line and page ends.
sample_docs = samples(args.samples)
extra = [write("info/hidden.dx", dx31(b"one|H #3|Mtwo|J|H $3|M three|J"))]
r = run(args, "--info", *sample_docs, *extra)
infos = json_lines(r.stdout)
c.check(r.returncode == 0 and [i["path"] for i in infos] == sample_docs + extra,
        "--info: a line per file, in order: %d %r" % (r.returncode, r.stderr))
for info in infos:
    path = info["path"]
    text = text_of(path)
    st = info.get("stats", {})
    want = {
        "size": os.path.getsize(path),
        "paragraphs": text.count("\n"),
        "words": len(text.split()),
        "characters": len(text) - text.count("\n") - text.count("\f"),
        "pageBreaks": text.count("\f"),
    }
    got = {k: (info if k == "size" else st).get(k) for k in want}
    c.check(info["dx"] and got == want, "--info %s: %r, text shows %r" % (path, got, want))
    c.check(st.get("hiddenText") is None and st.get("warnings") == warnings_of(path),
            "--info %s: hidden text unknown, the conversion's warnings: %r" %
            (path, st.get("warnings")))
by_path = {i["path"]: i for i in infos}
for name, gen, rulers, attributes, pitches in [
    ("features-30.dx", "3.0", 9, [2, 4, 10, 11], [20]),
    ("features-31.dx", "3.1", 9, [2, 4, 10, 11], [20]),
]:
    i = by_path.get(os.path.join(args.samples, name), {})
    st = i.get("stats", {})
    c.check(i.get("generation") == gen and st.get("rulers") == rulers and
            st.get("attributes") == attributes and st.get("pitches") == pitches and
            st.get("spacings") == [120, 240, 360, 480] and st.get("alignments") == [1, 3, 4],
            "--info %s: %r" % (name, i))
c.check(by_path[extra[0]]["stats"]["words"] == 2, "hidden text is not counted")

not_dx = [(write("info/picture.png", PNG), "its body is zero bytes"),
          (write("info/notes.txt", TEXT), "CSV text"),
          (write("info/empty.dx", b""), "empty file"),
          (write("info/short.dx", b"t" + b"\0" * 20), "shorter than the 118-byte header")]
r = run(args, "--info", *[p for p, _ in not_dx])
got = json_lines(r.stdout)
c.check(r.returncode == 1 and
        [(i["path"], i["dx"], i["reason"], i["size"]) for i in got] ==
        [(p, False, why, os.path.getsize(p)) for p, why in not_dx],
        "--info on files that are not DX: %d %r" % (r.returncode, got))
missing = os.path.join(work, "info/missing.dx")
r = run(args, "--info", missing)
c.check(r.returncode == 1 and json_lines(r.stdout)[0]["size"] is None and
        b"No such file" in r.stderr, "--info on a missing file: %r" % r.stderr)
# A name that is not UTF-8 stays valid JSON, and its exact bytes are there.
odd = write(b"info/caf\xe9.dx".decode("utf-8", "surrogateescape"), dx31(b"x|J"))
r = run(args, "--info", odd)
line = json_lines(r.stdout)[0]
c.check(line["path"] == os.path.join(work, "info/caf\ufffd.dx") and
        base64.b64decode(line["pathBytes"]) == os.fsencode(odd) and
        json_lines(run(args, "--info", extra[0]).stdout)[0]["pathBytes"] is None,
        "--info: a file name that is not UTF-8: %r" % r.stdout)

# --- usage errors --------------------------------------------------------------
doc = write("u/a.dx", dx31(b"a|J"))
for argv, message in [
    (["--info", "-o", work, doc], "-o does not apply"),
    (["--info", "--identify", doc], "cannot be combined"),
    (["-r", doc], "-r needs -o DIRECTORY"),
    (["--files-from", doc], "--files-from needs -o DIRECTORY"),
    (["-0", doc], "-0 applies to the list of --files-from and to --identify's lines"),
    (["--follow-links", "-o", work, doc], "--follow-links applies to -r"),
    (["--skip-existing", doc], "--skip-existing needs outputs"),
    (["--update", doc], "--update needs outputs"),
    (["--info", "--report", os.path.join(work, "r"), doc], "--report records conversions"),
    (["--files-from", os.path.join(work, "nolist"), "-o", work], "cannot read the list"),
    (["--files-from", "-", "-o", work, "-"], "both the list and an input"),
]:
    r = run(args, *argv)
    err = r.stderr.decode()
    c.check(r.returncode == 2 and message in err, "usage %r: %d %r" % (argv, r.returncode, err))

# --- a tree --------------------------------------------------------------------
src = os.path.join(work, "tree")
tree_docs = {
    "top.dx": dx30(b"Top of the tree|J", 5),
    "a/one.dx": dx31(b"One|Jtwo|J"),
    "a/b/deep.DX": dx30(b"Deep down|J"),
    "a/b/no-extension": dx31(b"Found by content|J"),
    "c d/spaced name.dx": dx31(b"Spaces|J"),
}
tree_other = {"a/picture.png": PNG, "a/b/readme.dx": TEXT, "c d/empty.dx": b""}
for rel, data in {**tree_docs, **tree_other}.items():
    write(os.path.join("tree", rel), data)
os.symlink(os.path.join(src, "a"), os.path.join(src, "link-to-a"))      # a folder: left alone
os.symlink(os.path.join(src, "top.dx"), os.path.join(src, "top-link.dx"))  # a file: converted
os.mkfifo(os.path.join(src, "a/fifo"))                                   # never opened


def out_name(rel):
    base, _ = os.path.splitext(rel)
    return base + ".txt"


dst = os.path.join(work, "out")
report = os.path.join(work, "report.jsonl")
r = run(args, "-q", "-r", src, "-o", dst, "--report", report)
want_files = sorted([out_name(rel) for rel in tree_docs] + ["top-link.txt"])
# Files that are not DX documents are refused, so the run fails as it does
# when one of them is named.
c.check(r.returncode == 1 and files_below(dst) == want_files,
        "-r mirrors the tree: %d %r %r" % (r.returncode, files_below(dst), r.stderr))
for rel in tree_docs:
    out = os.path.join(dst, out_name(rel))
    c.check(os.path.exists(out) and read(out) == run(args, os.path.join(src, rel)).stdout,
            "-r output of %s equals a single conversion" % rel)

entries, summaries = report_of(report)
by_input = {e["input"]: e for e in entries}
c.check(len(by_input) == len(entries), "the report names every input once")
want_status = {os.path.join(src, rel): "converted" for rel in tree_docs}
want_status[os.path.join(src, "top-link.dx")] = "converted"
want_status.update({os.path.join(src, rel): "not-dx" for rel in tree_other})
want_status[os.path.join(src, "a/fifo")] = "not-dx"
c.check({k: e["status"] for k, e in by_input.items()} == want_status,
        "report statuses: %r" % {k: e["status"] for k, e in by_input.items()})
run_id = entries[0]["run"]
c.check(len(summaries) == 1 and summaries[0]["run"] == run_id and
        summaries[0]["summary"] == {"inputs": len(want_status), "converted": 6, "skipped": 0,
                                    "notDx": 4, "damaged": 0, "failed": 0} and
        json_lines(read(report))[-1] == summaries[0],
        "the summary ends the run's lines and counts them: %r" % summaries)
for e in entries:
    fields = ["run", "time", "input", "output", "status", "reason", "warnings", "bytes",
              "milliseconds", "inputSha256", "outputSha256"]
    if not build.hashes:
        fields.append("hashes")  # says why the hashes are null
    c.check(list(e) == fields and e["run"] == run_id and
            re.match(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$", e["time"]),
            "report fields: %r" % e)
    if e["status"] == "converted":
        c.check(e["inputSha256"] == sha(e["input"]) and e["outputSha256"] == sha(e["output"])
                and e["bytes"] == os.path.getsize(e["input"]) and e["reason"] is None
                and e["milliseconds"] >= 0,
                "report line of %s: fixity and figures" % e["input"])
    elif e["input"].endswith("fifo"):
        c.check(e["reason"] == "a FIFO" and e["inputSha256"] is None, "a FIFO: %r" % e)
    else:
        c.check(e["output"] is None and e["reason"] and e["inputSha256"] == sha(e["input"]),
                "report line of %s: %r" % (e["input"], e))

# Every order is the sorted one, at one job and at several.
r1 = run(args, "--info", "-r", src)
r4 = run(args, "-j", "4", "--info", "-r", src)
order = [i["path"] for i in json_lines(r1.stdout)]
c.check(order == sorted(order, key=lambda p: p.encode()) and r1.stdout == r4.stdout and
        len(order) == len(want_status), "--info -r lists every file, sorted: %r" % order)

# Links to folders, when asked; a link back up is reported, not followed.
os.symlink(src, os.path.join(src, "a/b/loop"))
dst2 = os.path.join(work, "out-links")
r = run(args, "-q", "-r", "--follow-links", src, "-o", dst2)
c.check(r.returncode == 1 and b"a link back to a folder above it" in r.stderr and
        "link-to-a/one.txt" in files_below(dst2) and
        not any("loop" in f for f in files_below(dst2)),
        "--follow-links: %d %r %r" % (r.returncode, files_below(dst2), r.stderr))
os.remove(os.path.join(src, "a/b/loop"))

# The output folder inside the tree is not walked: its files are neither
# converted nor reported on a second run.
inner = os.path.join(src, "converted")
inner_rep = os.path.join(work, "inner.jsonl")
run(args, "-q", "-r", src, "-o", inner)
r = run(args, "-q", "-r", src, "-o", inner, "--report", inner_rep)
c.check(r.returncode == 1 and
        not [e for e in report_of(inner_rep)[0] if e["input"].startswith(inner)],
        "the output folder inside the tree is not walked")
shutil.rmtree(inner)

# Outputs beside their inputs: the root is walked though it is the output
# folder, and the outputs of the run before are only files that are not DX.
beside = os.path.join(work, "beside")
write("beside/x.dx", dx31(b"Beside|J"))
write("beside/sub/y.dx", dx30(b"Below|J"))
for _ in range(2):
    r = run(args, "-q", "-r", beside, "-o", beside)
c.check(r.returncode == 0 and files_below(beside) == ["sub/y.dx", "sub/y.txt", "x.dx", "x.txt"]
        and read(os.path.join(beside, "x.txt")) == b"Beside\n",
        "-r into the tree's own folder: %d %r %r" % (r.returncode, files_below(beside), r.stderr))

# --- lists -------------------------------------------------------------------
listed = [os.path.join(src, rel) for rel in ["top.dx", "a/one.dx", "c d/spaced name.dx"]]
newline_name = write("list/new\nline.dx", dx31(b"Newline in the name|J"))
with open(os.path.join(work, "list.txt"), "w") as f:
    f.write("\n".join(listed) + "\n\n")
with open(os.path.join(work, "list.nul"), "wb") as f:
    f.write(b"\0".join(p.encode() for p in listed + [newline_name]) + b"\0")
for argv, stdin_data, want in [
    (["--files-from", os.path.join(work, "list.txt")], None, ["top.txt", "one.txt", "spaced name.txt"]),
    (["--files-from", "-"], "\n".join(listed).encode(), ["top.txt", "one.txt", "spaced name.txt"]),
    (["-0", "--files-from", os.path.join(work, "list.nul")], None,
     ["top.txt", "one.txt", "spaced name.txt", "new\nline.txt"]),
]:
    out = tempfile.mkdtemp(dir=work)
    p = subprocess.run([args.dxconv, "--module", args.module, "-q", *argv, "-o", out],
                       input=stdin_data if stdin_data is not None else b"", capture_output=True)
    c.check(p.returncode == 0 and files_below(out) == sorted(want),
            "list %r: %d %r %r" % (argv, p.returncode, files_below(out), p.stderr))

# Relative names in a list keep their folders below -o DIR (a chosen subset
# mirrored); absolute ones and ones leading out with ".." go by base name.
rel_list = ["a/one.dx", "a/b/deep.DX", "./c d/spaced name.dx", "../tree/top.dx"]
out = os.path.join(work, "mirror")
r = run(args, "-q", "--files-from", "-", "-o", out, cwd=src, input="\n".join(rel_list).encode())
c.check(r.returncode == 0 and
        files_below(out) == ["a/b/deep.txt", "a/one.txt", "c d/spaced name.txt", "top.txt"],
        "--files-from mirrors relative names: %d %r %r" % (r.returncode, files_below(out), r.stderr))
# With -r a listed folder is walked and mirrored below it.
out = os.path.join(work, "mirror-r")
r = run(args, "-q", "-r", "--files-from", "-", "-o", out, cwd=src, input=b"a/b\n")
c.check(files_below(out) == ["a/b/deep.txt", "a/b/no-extension.txt"],
        "--files-from -r: %r %r" % (files_below(out), r.stderr))

# --force means the same for a walk as for named files: every regular file
# is converted, and FIFOs are still never opened.
out = os.path.join(work, "forced")
r = run(args, "-q", "-r", "--force", src, "-o", out, "--report", os.path.join(work, "forced.jsonl"))
got = {os.path.relpath(e["input"], src): e["status"]
       for e in report_of(os.path.join(work, "forced.jsonl"))[0]}
c.check(got["a/picture.png"] == "converted" and got["a/b/readme.dx"] == "converted" and
        got["a/fifo"] == "not-dx" and os.path.exists(os.path.join(out, "a/picture.png.txt")),
        "--force with -r: %r %r" % (got, r.stderr))

# A user who cannot read everything: an unreadable file and whatever lies in
# a folder without search permission are failed, in the report, not "not DX".
if os.getuid() == 0:
    locked = os.path.join(work, "locked")
    write("locked/open.dx", dx31(b"Open|J"))
    secret = write_file(os.path.join(locked, "secret.dx"), dx31(b"Secret|J"), mode=0o200)
    write("locked/noexec/inside.dx", dx31(b"Inside|J"))
    os.chmod(os.path.join(locked, "noexec"), 0o644)  # listable, not searchable
    os.chmod(work, 0o755)
    nobody_out = tempfile.mkdtemp(prefix="dxconv-nobody-")
    os.chmod(nobody_out, 0o777)
    rep = os.path.join(nobody_out, "report.jsonl")
    r = run(args, "-q", "-r", locked, "-o", os.path.join(nobody_out, "o"), "--report", rep,
            preexec_fn=lambda: (os.setgid(65534), os.setuid(65534)))
    got = {os.path.relpath(e["input"], locked): (e["status"], e["reason"])
           for e in report_of(rep)[0]}
    c.check(r.returncode == 1 and got.get("open.dx", ("",))[0] == "converted" and
            got.get("secret.dx") == ("failed", "Permission denied") and
            got.get("noexec/inside.dx") == ("failed", "Permission denied"),
            "a reader who cannot read everything: %r %r" % (got, r.stderr))
    os.chmod(os.path.join(locked, "noexec"), 0o755)
    shutil.rmtree(nobody_out)
else:
    print("note: not root; the unreadable-file check is left out")

# --- resumable batches ---------------------------------------------------------
res = os.path.join(work, "resume")
run(args, "-q", "-r", src, "-o", res)
kept = os.path.join(res, "top.txt")
with open(kept, "w") as f:
    f.write("kept\n")
one_in, one_out = os.path.join(src, "a/one.dx"), os.path.join(res, "a/one.txt")
long_ago, later = time.time() - 1000, time.time() - 500
os.utime(one_out, (long_ago, long_ago))  # older than its input: converted again
os.utime(one_in, (later, later))
deep_out = os.path.join(res, "a/b/deep.txt")
os.remove(deep_out)                      # absent: converted
rep2 = os.path.join(work, "resume.jsonl")
r = run(args, "-q", "-r", src, "-o", res, "--update", "--report", rep2)
st = {os.path.relpath(e["input"], src): e["status"] for e in report_of(rep2)[0]
      if e["status"] != "not-dx"}
c.check(r.returncode == 1 and read(kept) == b"kept\n" and os.path.exists(deep_out) and
        os.path.getmtime(one_out) > later and
        st == {"top.dx": "skipped", "top-link.dx": "skipped", "a/one.dx": "converted",
               "a/b/deep.DX": "converted", "a/b/no-extension": "skipped",
               "c d/spaced name.dx": "skipped"},
        "--update: %r" % st)
os.remove(deep_out)
os.utime(one_out, (long_ago, long_ago))
first_run = report_of(rep2)[0][0]["run"]
r = run(args, "-q", "-r", src, "-o", res, "--skip-existing", "--report", rep2)
last = [e for e in report_of(rep2)[0] if e["run"] != first_run]
st = {os.path.relpath(e["input"], src): e["status"] for e in last if e["status"] != "not-dx"}
c.check(r.returncode == 1 and os.path.getmtime(one_out) < later and os.path.exists(deep_out) and
        st.get("a/b/deep.DX") == "converted" and st.get("a/one.dx") == "skipped",
        "--skip-existing keeps what exists, whatever its age: %r" % st)
# A skipped output keeps the hashes recorded when it was written (the run
# before converted a/one.dx), else the hash of what stands there (the run
# that made top.txt kept no report).
recorded = {e["output"]: e for e in report_of(rep2)[0]
            if e["run"] == first_run and e["status"] == "converted"}
for e in last:
    if e["status"] != "skipped":
        continue
    before = recorded.get(e["output"])
    want = ((before["inputSha256"], before["outputSha256"]) if before
            else (None, sha(e["output"])))
    c.check((e["inputSha256"], e["outputSha256"]) == want,
            "a skipped output keeps its hashes: %r, %r" % (e, want))
c.check(recorded and any(e["output"] in recorded for e in last if e["status"] == "skipped"),
        "a skipped output recorded by the run before: %r" % list(recorded))

# A batch stopped part way leaves a report whose every line is whole, and
# whose converted outputs are complete; the rerun does the rest.
big_src = os.path.join(work, "big")
for i in range(400):
    write("big/d%03d/doc%03d.dx" % (i % 7, i), dx31(b"Paragraph of some length.|J" * 2000))
big_dst = os.path.join(work, "big-out")
big_rep = os.path.join(work, "big.jsonl")
p = subprocess.Popen([args.dxconv, "--module", args.module, "-q", "-j", "2", "-r", big_src,
                      "-o", big_dst, "--report", big_rep], stderr=subprocess.DEVNULL)
deadline = time.time() + 20
while time.time() < deadline and p.poll() is None:
    if os.path.exists(big_rep) and read(big_rep).count(b"\n") >= 20:
        break
    time.sleep(0.002)
p.send_signal(signal.SIGTERM)
p.wait()
first = read(big_rep)
if p.returncode == 0:
    print("note: the batch ended before the signal; the stop is not exercised")
c.check(first.endswith(b"\n") or first == b"", "the report ends with a whole line")
done = json_lines(first)
# (A job cut off by the stop may be reported as failed on its way out.)
for e in done:
    c.check(e["status"] == "failed" or
            (e["status"] == "converted" and sha(e["output"]) == e["outputSha256"]),
            "a finished output is whole: %r" % e)
# A temporary output the stop catches between its creation and its
# registration for removal is left behind: the output file's window, noted
# here until it is closed (outputs proper are never partial).
left = [n for n in files_below(big_dst) if "/." in "/" + n]
if left:
    print("note: temporary files left by the stop: %r" % left)


def outputs(top):
    return [n for n in files_below(top) if "/." not in "/" + n]


r = run(args, "-q", "-j", "2", "-r", big_src, "-o", big_dst, "--skip-existing",
        "--report", big_rep)
after = [e for e in json_lines(read(big_rep))[len(done):] if "summary" not in e]
status = {}
for e in after:
    c.check(e["input"] not in status, "the rerun reports %s once" % e["input"])
    status[e["input"]] = e["status"]
converted_first = {e["input"] for e in done if e["status"] == "converted"}
c.check(r.returncode == 0 and len(status) == 400 and len(outputs(big_dst)) == 400 and
        all(status[i] == "skipped" for i in converted_first) and
        set(status.values()) <= {"converted", "skipped"},
        "the rerun does what the stopped batch left: %d inputs, %d outputs, %d finished "
        "before the stop" % (len(status), len(outputs(big_dst)), len(done)))
# Every skipped output carries its hash, those the stop renamed into place
# before they were reported included; the stop's temporaries are gone.
c.check(all(e["outputSha256"] == sha(e["output"]) for e in after if e["status"] == "skipped"),
        "skipped outputs keep their hashes")
c.check(not [n for n in files_below(big_dst) if "/." in "/" + n],
        "the rerun removes the temporaries of the stopped run: %r" % files_below(big_dst))

# Temporaries of killed runs (SIGKILL, SIGXFSZ) are removed at the start of
# the next run that writes there, and said so; a file that only looks like
# one, or one newer than the run, stays.
stale_dst = os.path.join(work, "stale")
doc_a = write("stale-src/a.dx", dx31(b"A|J"))
stale = write("stale/.a.txt.Xy12Z9", b"half an output")
not_ours = [write("stale/.a.txt.toolong1", b"x"), write("stale/.b.txt.Xy12Z9", b"x")]
os.utime(stale, (time.time() - 60, time.time() - 60))
r = run(args, "-o", stale_dst + "/", doc_a)
c.check(r.returncode == 0 and not os.path.exists(stale) and all(map(os.path.exists, not_ours))
        and ("dxconv: removed %s, a temporary file left by an earlier run" % stale).encode()
        in r.stderr, "stale temporaries: %d %r %r" % (r.returncode, files_below(stale_dst),
                                                      r.stderr))

# --- failures and the report's own safety ----------------------------------------
bad = write("fail/empty.dx", b"")
good = write("fail/good.dx", dx31(b"good|J"))
rep3 = os.path.join(work, "fail.jsonl")
r = run(args, "-q", "-o", os.path.join(work, "fail-out") + "/", bad, good, "--report", rep3)
st = {e["input"]: (e["status"], e["output"]) for e in report_of(rep3)[0]}
c.check(r.returncode == 1 and st.get(good, ("",))[0] == "converted" and
        st.get(bad, ("",))[0] in ("failed", "not-dx") and st[bad][1] is None,
        "a failing input in the report: %r" % st)
# The report carries a converted document's damage warnings as the conversion prints them.
damaged = os.path.join(args.samples, "features-30.dx")
rep4 = os.path.join(work, "warn.jsonl")
r = run(args, "-q", "-o", os.path.join(work, "warn-out") + "/", damaged, "--report", rep4)
lines4, summary4 = report_of(rep4)
got = [e.get("warnings") for e in lines4]
want = warnings_of(damaged)
c.check(r.returncode == 0 and want and got == [want] and
        summary4[0]["summary"]["damaged"] == 1 and summary4[0]["summary"]["converted"] == 1,
        "the report's warnings: %r, the conversion's: %r" % (got, want))
before = read(good)
r = run(args, "-q", "-o", os.path.join(work, "fail-out"), good, "--report", good)
c.check(r.returncode == 2 and b"is the same file as the input" in r.stderr and read(good) == before,
        "the report cannot be an input: %d %r" % (r.returncode, r.stderr))

print(work) if c.failures else shutil.rmtree(work)
c.finish()
