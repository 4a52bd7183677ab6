# python3 -m dxfilter.bulk on local clusters of several worker processes,
# over a generated tree of a few thousand documents, against dxconv.
import json
import multiprocessing
import os
import signal
import subprocess
import sys
import time

import pytest

DOCUMENTS = 3000
KINDS = ("plain", "typical", "control")


def _write_document(task):
    import dxwrite
    path, kind, size, seed, gen = task
    with open(path, "wb") as f:
        f.write(dxwrite.generate(kind, size, seed=seed, gen=gen))


def _files_below(root):
    out = {}
    for folder, _, names in os.walk(root):
        for n in names:
            path = os.path.join(folder, n)
            out[os.path.relpath(path, root)] = path
    return out


@pytest.fixture(scope="module")
def tree(tmp_path_factory, dxwrite, dxconv):
    """SRC: DOCUMENTS generated documents of every kind and both generations
    in nested folders, and files that are not DX documents; REF: dxconv -r's
    text outputs of it."""
    base = tmp_path_factory.mktemp("bulk")
    src = base / "src"
    tasks = []
    for i in range(DOCUMENTS):
        folder = src / ("part-%02d" % (i % 25)) / ("sub-%d" % (i % 3))
        folder.mkdir(parents=True, exist_ok=True)
        tasks.append((str(folder / ("doc-%05d.dx" % i)), KINDS[i % 3], 200 + (i * 37) % 3000,
                      i, 30 if i % 2 else 31))
    with multiprocessing.get_context("fork").Pool(8) as pool:
        pool.map(_write_document, tasks, chunksize=50)
    (src / "part-00" / "notes.txt").write_bytes(b"plain text, not a document\n" * 10)
    (src / "part-01" / "empty.dx").write_bytes(b"")
    (src / "part-02" / "picture.dx").write_bytes(b"\x89PNG\r\n\x1a\n" + bytes(300))
    os.symlink("/nonexistent/target", src / "part-03" / "dangling.dx")
    os.mkfifo(src / "part-04" / "pipe.dx")
    ref = base / "ref"
    r = subprocess.run([dxconv, "-q", "-r", str(src), "-o", str(ref)], stderr=subprocess.PIPE)
    assert r.returncode == 1, r.stderr.decode()  # the files that are not DX
    not_dx = {"part-00/notes.txt": "CSV text",
              "part-01/empty.dx": "empty file",
              "part-02/picture.dx": "its body is zero bytes",
              "part-03/dangling.dx": "a dangling symbolic link",
              "part-04/pipe.dx": "a FIFO"}
    return {"src": str(src), "ref": str(ref), "base": base, "not_dx": not_dx}


def _bulk(*args, **kw):
    return subprocess.Popen([sys.executable, "-m", "dxfilter.bulk", "-q", *args],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def _finish(proc, timeout=120):
    try:
        out, err = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        pytest.fail("the bulk job did not end within %d s: %s" % (timeout, err.decode()))
    return proc.returncode, err.decode()


def _report(path):
    with open(path, encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def _children(pid):
    out = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                cmd = f.read()
        except OSError:
            continue
        if int(fields[1]) == pid and b"spawn_main" in cmd:
            out.append(int(entry))
    return out


def _assert_outputs_equal_dxconv(tree, dst):
    expected = _files_below(tree["ref"])
    got = {rel: p for rel, p in _files_below(dst).items()
           if not os.path.basename(rel).startswith(".")}
    assert sorted(got) == sorted(expected)
    for rel, path in expected.items():
        with open(path, "rb") as a, open(got[rel], "rb") as b:
            assert a.read() == b.read(), rel


def _assert_every_input_once(tree, entries, dx_status):
    inputs = [e["input"] for e in entries]
    assert len(inputs) == len(set(inputs)) == DOCUMENTS + len(tree["not_dx"])
    for e in entries:
        rel = os.path.relpath(e["input"], tree["src"])
        if rel in tree["not_dx"]:
            assert (e["status"], e["reason"], e["output"]) == ("not-dx", tree["not_dx"][rel], None)
        else:
            assert e["status"] == dx_status, e


def test_a_killed_worker_loses_nothing(tree, tmp_path):
    dst, report = tmp_path / "dst", tmp_path / "report.jsonl"
    proc = _bulk("--workers", "4", "--batch-size", "20", "--report", str(report),
                 tree["src"], str(dst))
    # Until the workers are converting: the first lines (files that are not
    # regular) are written before the cluster starts.
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and proc.poll() is None:
        if report.exists() and any(e["status"] == "converted" for e in _report(report)) \
                and len(_children(proc.pid)) == 4:
            break
        time.sleep(0.02)
    workers = _children(proc.pid)
    assert proc.poll() is None and len(workers) == 4, "the job ended before a worker was killed"
    # Hold the workers still, so that the job is surely in the middle of its
    # work when one of them dies.
    for w in workers:
        os.kill(w, signal.SIGSTOP)
    done_before = len(_report(report))
    os.kill(workers[0], signal.SIGKILL)
    for w in workers[1:]:
        os.kill(w, signal.SIGCONT)
    assert done_before < DOCUMENTS
    rc, err = _finish(proc)
    assert rc == 0, err

    entries = _report(report)
    _assert_every_input_once(tree, entries, "converted")
    _assert_outputs_equal_dxconv(tree, dst)
    import hashlib
    for e in entries:
        if e["status"] == "converted":
            with open(e["input"], "rb") as f:
                assert e["inputSha256"] == hashlib.sha256(f.read()).hexdigest()
            with open(e["output"], "rb") as f:
                assert e["outputSha256"] == hashlib.sha256(f.read()).hexdigest()
            assert e["bytes"] == os.path.getsize(e["input"]) and e["reason"] is None


def test_skip_rules_resume_a_finished_tree(tree, tmp_path):
    dst = tmp_path / "dst"
    rc, err = _finish(_bulk("--workers", "2", tree["src"], str(dst)))
    assert rc == 0, err
    one = dst / "part-05" / "sub-2" / "doc-00005.txt"
    stamp = os.stat(one).st_mtime_ns

    report = tmp_path / "skip.jsonl"
    rc, err = _finish(_bulk("--workers", "2", "--skip-existing", "--report", str(report),
                            tree["src"], str(dst)))
    assert rc == 0, err
    entries = _report(report)
    _assert_every_input_once(tree, entries, "skipped")
    assert {e["reason"] for e in entries if e["status"] == "skipped"} == {"the output exists"}
    assert os.stat(one).st_mtime_ns == stamp

    # --update: only the input made newer than its output is converted again.
    newer = os.path.join(tree["src"], "part-05", "sub-2", "doc-00005.dx")
    os.utime(newer, ns=(stamp + 10**9, stamp + 10**9))
    report = tmp_path / "update.jsonl"
    rc, err = _finish(_bulk("--workers", "2", "--update", "--report", str(report),
                            tree["src"], str(dst)))
    assert rc == 0, err
    converted = [e["input"] for e in _report(report) if e["status"] == "converted"]
    assert converted == [newer]
    _assert_outputs_equal_dxconv(tree, dst)


def test_list_on_an_existing_cluster_with_a_failing_file(tree, tmp_path, dxconv):
    from distributed import LocalCluster
    names = sorted(p for rel, p in _files_below(tree["src"]).items()
                   if rel.startswith("part-07/") and rel.endswith(".dx"))
    missing = str(tmp_path / "gone.dx")
    listing = tmp_path / "list"
    listing.write_bytes(b"\0".join(os.fsencode(n) for n in names + [missing]) + b"\0")
    ref = tmp_path / "ref"
    r = subprocess.run([dxconv, "-q", "--files-from", str(listing), "-0", "-o", str(ref)],
                       stderr=subprocess.PIPE)
    assert r.returncode == 1  # the missing file fails there too

    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster:
        dst, report = tmp_path / "dst", tmp_path / "report.jsonl"
        with open(listing, "rb") as stdin:
            rc, err = _finish(_bulk("--scheduler", cluster.scheduler_address, "--files-from",
                                    "-", "-0", "--to", "html", "--report", str(report),
                                    str(dst), stdin=stdin))
    assert rc == 1, err
    entries = {e["input"]: e for e in _report(report)}
    assert sorted(entries) == sorted(names + [missing])
    assert (entries[missing]["status"], entries[missing]["reason"]) == \
        ("failed", "No such file or directory")
    assert all(entries[n]["status"] == "converted" for n in names)
    # The HTML outputs, flat in DST as dxconv writes them.
    ref = tmp_path / "ref-html"
    r = subprocess.run([dxconv, "-q", "--to", "html", "--files-from", str(listing), "-0",
                        "-o", str(ref)], stderr=subprocess.PIPE)
    assert sorted(os.listdir(dst)) == sorted(os.listdir(ref)) and len(os.listdir(dst)) == \
        len(names)
    for n in os.listdir(ref):
        assert (dst / n).read_bytes() == (ref / n).read_bytes(), n


def test_never_writes_over_an_input(tmp_path, samples):
    folder = tmp_path / "tree"
    folder.mkdir()
    letter = open(samples[2], "rb").read()
    (folder / "letter.dx").write_bytes(letter)
    (folder / "letter.txt").write_bytes(letter)  # a DX document named like an output
    report = tmp_path / "report.jsonl"
    rc, err = _finish(_bulk("--workers", "2", "--report", str(report), str(folder),
                            str(folder)))
    assert rc == 1, err
    assert (folder / "letter.txt").read_bytes() == letter
    entries = {os.path.basename(e["input"]): e for e in _report(report)}
    assert sorted(entries) == ["letter.dx", "letter.txt"]
    for e in entries.values():
        assert e["status"] == "failed" and e["reason"] == "the output %s is an input" % \
            (folder / "letter.txt")


def test_usage_errors(tmp_path, samples):
    listing = tmp_path / "list"
    listing.write_text("%s\n%s\n" % (samples[0], tmp_path / os.path.basename(samples[0])))
    for args, message in (
            (["--files-from", str(listing), str(tmp_path / "o")], "would both be written to"),
            ([str(tmp_path / "absent"), str(tmp_path / "o")], "is not a folder"),
            (["--to", "pdq", str(tmp_path), str(tmp_path / "o")], "unknown format")):
        rc, err = _finish(_bulk(*args))
        assert rc == 2 and message in err, err


def test_a_fifo_in_a_list_fails_without_waiting(tmp_path, samples):
    fifo = tmp_path / "pipe.dx"
    os.mkfifo(fifo)
    listing = tmp_path / "list"
    listing.write_text("%s\n%s\n" % (fifo, samples[0]))
    report = tmp_path / "report.jsonl"
    rc, err = _finish(_bulk("--workers", "1", "--files-from", str(listing), "--report",
                            str(report), str(tmp_path / "out")), timeout=60)
    assert rc == 1, err
    entries = {e["input"]: e for e in _report(report)}
    assert (entries[str(fifo)]["status"], entries[str(fifo)]["reason"]) == \
        ("failed", "not a regular file")
    assert entries[samples[0]]["status"] == "converted"
