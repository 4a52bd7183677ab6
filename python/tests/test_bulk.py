# python3 -m dxfilter.bulk on local clusters of several worker processes,
# over a generated tree of a few thousand documents, against dxconv.
import json
import multiprocessing
import os
import signal
import shutil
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
    not_dx = {"part-00/notes.txt": "not a DX document (CSV text)",
              "part-01/empty.dx": "not a DX document (empty file)",
              "part-02/picture.dx": "not a DX document (its body is zero bytes)",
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
    """The report's lines for inputs (its summary lines left out)."""
    with open(path, encoding="utf-8") as f:
        return [e for e in map(json.loads, f) if "summary" not in e]


def _summaries(path):
    with open(path, encoding="utf-8") as f:
        return [e for e in map(json.loads, f) if "summary" in e]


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
    assert rc == 1, err  # the files that are not DX, as with dxconv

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
    assert rc == 1, err
    one = dst / "part-05" / "sub-2" / "doc-00005.txt"
    stamp = os.stat(one).st_mtime_ns

    report = tmp_path / "skip.jsonl"
    rc, err = _finish(_bulk("--workers", "2", "--skip-existing", "--report", str(report),
                            tree["src"], str(dst)))
    assert rc == 1, err
    entries = _report(report)
    _assert_every_input_once(tree, entries, "skipped")
    assert {e["reason"] for e in entries if e["status"] == "skipped"} == {"the output exists"}
    assert os.stat(one).st_mtime_ns == stamp
    # The run that made the outputs kept no report: each skipped line has
    # the hash of the output as it stands.
    import hashlib
    for e in entries:
        if e["status"] == "skipped":
            with open(e["output"], "rb") as f:
                assert e["outputSha256"] == hashlib.sha256(f.read()).hexdigest()

    # --update: only the input made newer than its output is converted again.
    newer = os.path.join(tree["src"], "part-05", "sub-2", "doc-00005.dx")
    os.utime(newer, ns=(stamp + 10**9, stamp + 10**9))
    report = tmp_path / "update.jsonl"
    rc, err = _finish(_bulk("--workers", "2", "--update", "--report", str(report),
                            tree["src"], str(dst)))
    assert rc == 1, err
    converted = [e["input"] for e in _report(report) if e["status"] == "converted"]
    assert converted == [newer]
    _assert_outputs_equal_dxconv(tree, dst)


def test_list_on_an_existing_cluster_with_relative_paths(tree, tmp_path, dxconv):
    """--scheduler with relative SRC, DST, list and report: made absolute on
    the client, whatever the workers' own folder; relative names in the list
    keep their folders, as with dxconv --files-from."""
    from distributed import LocalCluster
    here = tmp_path / "client"
    here.mkdir()
    os.symlink(tree["src"], here / "src")
    names = sorted("src/" + rel for rel in _files_below(tree["src"])
                   if rel.startswith("part-07/") and rel.endswith(".dx"))
    listing = here / "list"
    listing.write_bytes(b"\0".join(os.fsencode(n) for n in names + ["gone.dx"]) + b"\0")
    ref = tmp_path / "ref"
    r = subprocess.run([dxconv, "-q", "--to", "html", "--files-from", "list", "-0", "-o",
                        str(ref)], stderr=subprocess.PIPE, cwd=here)
    assert r.returncode == 1  # the missing file fails there too

    workers_dir = tmp_path / "elsewhere"
    workers_dir.mkdir()
    old = os.getcwd()
    os.chdir(workers_dir)  # the workers start here, not where the client runs
    try:
        with LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster:
            rc, err = _finish(_bulk("--scheduler", cluster.scheduler_address, "--files-from",
                                    "list", "-0", "--to", "html", "--report", "report.jsonl",
                                    "dst", cwd=here))
    finally:
        os.chdir(old)
    assert rc == 1, err
    entries = {os.path.relpath(e["input"], here): e for e in _report(here / "report.jsonl")}
    assert sorted(entries) == sorted(names + ["gone.dx"])
    assert (entries["gone.dx"]["status"], entries["gone.dx"]["reason"]) == \
        ("failed", "No such file or directory")
    assert all(entries[n]["status"] == "converted" for n in names)
    assert sorted(_files_below(here / "dst")) == sorted(_files_below(ref)) and \
        all(rel.startswith("src/part-07/") for rel in _files_below(ref))
    for rel, path in _files_below(ref).items():
        assert (here / "dst" / rel).read_bytes() == open(path, "rb").read(), rel
    assert not os.listdir(workers_dir)


def _odd_tree(root, dxwrite):
    """A tree of what archives hold: both generations, names without an
    extension, names that are not UTF-8 or hold a newline, upper-case and
    versioned DX extensions, two inputs of one output, other kinds of file."""
    files = {
        b"a/letter.dx": dxwrite.generate("typical", 900, seed=1, gen=30),
        b"a/LETTER.DX;2": dxwrite.generate("typical", 900, seed=2, gen=31),  # also LETTER.txt
        b"a/letter.DX;1": dxwrite.generate("plain", 500, seed=3, gen=31),    # letter.txt twice
        b"a/budget.final 0830": dxwrite.generate("control", 700, seed=4, gen=30),
        b"a/budget.final 0350": dxwrite.generate("control", 700, seed=5, gen=31),
        b"b/caf\xe9.dx": dxwrite.generate("plain", 400, seed=6, gen=30),
        b"b/two\nlines.dxt": dxwrite.generate("plain", 400, seed=7, gen=31),
        b"b/notes.txt": b"plain text, not a document\n" * 10,
        b"b/empty.dx": b"",
        b"c/picture.png": b"\x89PNG\r\n\x1a\n" + bytes(300),
    }
    for rel, data in files.items():
        path = os.path.join(os.fsencode(root), rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.mkfifo(os.path.join(os.fsencode(root), b"c/pipe.dx"))


def _comparable(entries):
    """Report lines without what differs from run to run."""
    return sorted((json.dumps({k: v for k, v in e.items()
                               if k not in ("run", "time", "milliseconds")}, sort_keys=True)
                   for e in entries))


def _raw_lines(path):
    with open(path, "rb") as f:
        return [json.loads(line) for line in f]


def test_one_tree_gives_the_same_through_dxconv_and_the_bulk_job(tmp_path, dxconv, dxwrite):
    src = tmp_path / "src"
    _odd_tree(src, dxwrite)
    # Both write to the same folder in turn, so that every path compares.
    dst, ref, ref_report = tmp_path / "dst", tmp_path / "ref", tmp_path / "ref.jsonl"
    r = subprocess.run([dxconv, "-q", "-r", str(src), "-o", str(dst), "--report",
                        str(ref_report)], stderr=subprocess.PIPE)
    os.rename(dst, ref)
    report = tmp_path / "bulk.jsonl"
    rc, err = _finish(_bulk("--workers", "2", "--report", str(report), str(src), str(dst)))
    # The same statuses, outputs and names, and report lines that differ only
    # by run, time and duration, byte for byte in the names (pathBytes).
    assert rc == r.returncode == 1, err
    got, want = _raw_lines(report), _raw_lines(ref_report)
    assert _comparable(got) == _comparable(want)
    assert set(e["run"] for e in got) == {got[0]["run"]} and got[-1]["summary"] == \
        want[-1]["summary"]
    by_name = {os.path.basename(os.fsencode(e["input"]) if "inputBytes" not in e
                                else __import__("base64").b64decode(e["inputBytes"])): e
               for e in got if "input" in e}
    assert by_name[b"caf\xe9.dx"]["status"] == "converted"
    assert by_name[b"letter.dx"]["status"] == by_name[b"letter.DX;1"]["status"] == "failed"
    assert "letter.DX;1" in by_name[b"letter.dx"]["reason"]
    assert by_name[b"LETTER.DX;2"]["status"] == "converted"
    assert by_name[b"notes.txt"]["status"] == "not-dx"
    assert by_name[b"pipe.dx"]["status"] == "not-dx"
    assert sorted(_files_below(dst)) == sorted(_files_below(ref))
    assert "a/budget.final 0830.txt" in _files_below(dst) and \
        os.fsdecode(b"b/caf\xe9.txt") in _files_below(dst)
    for rel, path in _files_below(ref).items():
        assert open(path, "rb").read() == (dst / rel).read_bytes(), rel

    # A second run skips, and both hosts then record the same hashes.
    rc2, err = _finish(_bulk("--workers", "1", "--skip-existing", "--report", str(report),
                             str(src), str(dst)))
    os.rename(dst, tmp_path / "bulk-out")
    os.rename(ref, dst)
    r2 = subprocess.run([dxconv, "-q", "-r", str(src), "-o", str(dst), "--skip-existing",
                         "--report", str(ref_report)], stderr=subprocess.PIPE)
    assert rc2 == r2.returncode == 1, err
    second = [e for e in _raw_lines(report) if e["run"] != got[0]["run"]]
    ref_second = [e for e in _raw_lines(ref_report) if e["run"] != want[0]["run"]]
    assert _comparable(second) == _comparable(ref_second)
    first = {e["output"]: e for e in got if e.get("status") == "converted"}
    for e in second:
        if e.get("status") == "skipped":
            assert (e["inputSha256"], e["outputSha256"]) == \
                (first[e["output"]]["inputSha256"], first[e["output"]]["outputSha256"])


def test_several_formats_from_one_pass_as_dxconv_writes_them(tmp_path, dxconv, dxwrite):
    src = tmp_path / "src"
    _odd_tree(src, dxwrite)
    dst, ref, ref_report = tmp_path / "dst", tmp_path / "ref", tmp_path / "ref.jsonl"
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    to = "text,html,markdown"
    r = subprocess.run([dxconv, "-q", "-r", "--to", to, str(src), "-o", str(dst), "--report",
                        str(ref_report)], stderr=subprocess.PIPE, env=env)
    os.rename(dst, ref)
    report = tmp_path / "bulk.jsonl"
    rc, err = _finish(_bulk("--workers", "2", "--to", to, "--report", str(report), str(src),
                            str(dst), env=env))
    assert rc == r.returncode == 1, err
    assert _comparable(_raw_lines(report)) == _comparable(_raw_lines(ref_report))
    assert sorted(_files_below(dst)) == sorted(_files_below(ref))
    assert any(rel.endswith(".md") for rel in _files_below(dst))
    for rel, path in _files_below(ref).items():
        assert open(path, "rb").read() == (dst / rel).read_bytes(), rel


def _listening(pids):
    """The local addresses the processes listen on (TCP), from ss."""
    out = subprocess.run(["ss", "-ltnpH"], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        if any("pid=%d," % p in line for p in pids):
            found.append(line.split()[3])
    return found


def test_the_local_cluster_listens_on_loopback_only(tree, tmp_path):
    if not shutil.which("ss") or subprocess.run(["ss", "-V"], capture_output=True).returncode != 0:
        pytest.skip("ss is not installed (Debian iproute2)")
    dst = tmp_path / "dst"
    proc = _bulk("--workers", "2", "--batch-size", "5", tree["src"], str(dst))
    seen = []
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline and proc.poll() is None:
        workers = _children(proc.pid)
        if len(workers) == 2:
            seen = _listening([proc.pid] + workers)
            if len(seen) >= 4:  # scheduler, its HTTP server, the workers
                break
        time.sleep(0.05)
    _finish(proc)
    assert seen, "the job ended before its cluster was seen"
    assert all(a.startswith("127.0.0.1:") for a in seen), seen


def test_each_output_streams_to_its_file_from_the_worker(tmp_path, dxwrite, samples):
    """A worker's memory does not grow with the output: the output goes to
    its file as it is made (it was held whole, twice, before)."""
    big = tmp_path / "big.dx"
    with open(big, "wb") as f:
        f.write(dxwrite.generate("plain", 40 << 20, seed=9, gen=31))
    small = samples[0]
    script = (
        "import resource, sys\n"
        "from dxfilter import bulk\n"
        "s = dict(to='html', layout=False, paper='letter', strict=False, force=False,\n"
        "         max_amplification=None, skip_existing=False, update=False, mode=0o644)\n"
        "e = bulk.convert_batch([{'input': sys.argv[1], 'output': sys.argv[2]}], s)\n"
        "assert e[0]['status'] == 'converted', e\n"
        "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)\n")

    def peak_kib(src):
        r = subprocess.run([sys.executable, "-c", script, str(src), str(tmp_path / "out.html")],
                           capture_output=True, text=True)
        assert r.returncode == 0, r.stderr
        return int(r.stdout)

    base = peak_kib(small)
    grown = peak_kib(big) - base
    out_size = os.path.getsize(tmp_path / "out.html")
    assert out_size > 30 << 20
    assert grown * 1024 < out_size / 4, (grown, out_size)


def test_an_output_that_is_an_input_is_refused_before_any_work(tmp_path, samples):
    folder = tmp_path / "tree"
    folder.mkdir()
    letter = open(samples[2], "rb").read()
    (folder / "letter.dx").write_bytes(letter)
    (folder / "letter.txt").write_bytes(letter)  # a DX document named like an output
    rc, err = _finish(_bulk("--workers", "1", str(folder), str(folder)))
    assert rc == 2 and "is the same file as the input %s" % (folder / "letter.txt") in err, err
    assert (folder / "letter.txt").read_bytes() == letter
    assert sorted(os.listdir(folder)) == ["letter.dx", "letter.txt"]


def test_usage_errors(tmp_path, samples):
    for args, message in (
            ([str(tmp_path / "absent"), str(tmp_path / "o")], "is not a folder"),
            (["--paper", "legal", str(tmp_path), str(tmp_path / "o")], "unknown paper"),
            (["--to", "pdq", str(tmp_path), str(tmp_path / "o")], "unknown format"),
            (["--index", str(tmp_path / "i.db"), "--report", str(tmp_path / "r"), str(tmp_path)],
             "--report applies to conversions")):
        rc, err = _finish(_bulk(*args))
        assert rc == 2 and message in err, err


def test_stale_temporaries_of_a_killed_run_go(tmp_path, samples):
    src, dst = tmp_path / "src", tmp_path / "dst"
    src.mkdir()
    (dst / "sub").mkdir(parents=True)
    (src / "sub").mkdir()
    (src / "sub" / "a.dx").write_bytes(open(samples[0], "rb").read())
    stale = dst / "sub" / ".a.txt.Qw12Er"
    stale.write_bytes(b"half an output")
    os.utime(stale, (time.time() - 60, time.time() - 60))
    rc, err = _finish(_bulk("--workers", "1", str(src), str(dst)))
    assert rc == 0, err
    assert not stale.exists() and "removed %s" % stale in err
    assert sorted(os.listdir(dst / "sub")) == ["a.txt"]


# ---------------------------------------------------------------------------
# --index: the index built on the cluster answers as a local build.

INDEX_QUERIES = ("memo", "approval", "sched*", '"delivery schedule"', "NEAR(office meeting, 4)",
                 "contract NOT shipment", "Director", "Okonkwo")


def _answers(dxgrep, db):
    """dxgrep --in's hits for every query (rank, score, path, place, text)."""
    out = {}
    for q in INDEX_QUERIES:
        r = subprocess.run([dxgrep, "--json", "--in", db, q], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE)
        assert r.returncode in (0, 1), r.stderr.decode()
        events = [json.loads(line) for line in r.stdout.splitlines()]
        out[q] = [e["data"] for e in events if e["type"] == "match"]
    return out


def _index_tree(root, dxwrite, samples):
    """Both generations, the samples, damaged copies, other files, odd names."""
    _odd_tree(root, dxwrite)
    for i in range(40):
        folder = os.path.join(root, "d", str(i % 4))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "g-%02d.dx" % i), "wb") as f:
            f.write(dxwrite.generate(KINDS[i % 3], 2000 + 97 * i, seed=100 + i, gen=30 + i % 2))
    for s in samples:
        shutil.copy(s, root)
    letter = open([s for s in samples if s.endswith("letter-30.dx")][0], "rb").read()
    with open(os.path.join(root, "cut-30.dx"), "wb") as f:
        f.write(letter[:500])
    with open(os.path.join(root, "trailing-30.dx"), "wb") as f:
        f.write(letter + b"words after the end " * 50)


def _dxgrep_index(dxgrep, db, root):
    r = subprocess.run([dxgrep, "--index", db, root], stderr=subprocess.PIPE)
    return r.returncode, r.stderr.decode()


def _figures(err):
    """The update's figures line: added, changed, unchanged, removed, paragraphs."""
    import re
    m = re.search(r"(\d+) documents added, (\d+) changed, (\d+) unchanged, (\d+) removed; "
                  r"(\d+) paragraphs written", err)
    assert m, err
    return tuple(int(x) for x in m.groups())


def test_an_index_built_on_the_cluster_answers_as_a_local_build(tmp_path, dxwrite, samples,
                                                                  dxgrep):
    root = str(tmp_path / "tree")
    _index_tree(root, dxwrite, samples)
    local, bulk = str(tmp_path / "local.db"), str(tmp_path / "bulk.db")
    env = dict(os.environ, DXGREP=dxgrep)

    def both():
        rc, lerr = _dxgrep_index(dxgrep, local, root)
        proc = subprocess.Popen([sys.executable, "-m", "dxfilter.bulk", "--workers", "2",
                                 "--batch-size", "7", "--index", bulk, root],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        brc, berr = _finish(proc)
        assert brc == rc == 0, (lerr, berr)
        assert _figures(berr) == _figures(lerr), (berr, lerr)
        # The shards' temporary folder beside the index is gone.
        assert not [n for n in os.listdir(tmp_path) if ".shards-" in n], os.listdir(tmp_path)
        return berr

    err = both()
    assert "taken from" in err and " 0 documents taken" not in err, err
    first = _answers(dxgrep, local)
    assert all(first[q] for q in INDEX_QUERIES), {q: len(v) for q, v in first.items()}
    assert _answers(dxgrep, bulk) == first

    # An update: one document changed, one touched only, one removed, one new.
    changed = os.path.join(root, "d", "1", "g-05.dx")
    with open(changed, "wb") as f:
        f.write(dxwrite.generate("typical", 3000, seed=999, gen=31))
    touched = os.path.join(root, "d", "2", "g-06.dx")
    os.utime(touched, ns=(1, 2_000_000_000_000_000_000))
    os.remove(os.path.join(root, "d", "3", "g-07.dx"))
    shutil.copy([s for s in samples if s.endswith("features-31.dx")][0],
                os.path.join(root, "d", "new.dx"))
    err = both()
    assert "1 documents added, 1 changed" in err and "1 removed" in err, err
    assert _answers(dxgrep, bulk) == _answers(dxgrep, local)

    # Nothing changed: nothing is written; only the files that are no DX
    # documents are looked at again (the index keeps no row for them), as a
    # local update looks at them.
    err = both()
    assert "0 documents added, 0 changed" in err and "0 paragraphs written" in err, err
    assert "3 documents taken" in err, err
