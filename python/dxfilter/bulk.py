"""Convert a tree of DX documents, or a list of them, on a Dask cluster.

    python3 -m dxfilter.bulk [options] SRC DST
    python3 -m dxfilter.bulk [options] --files-from LIST DST
    python3 -m dxfilter.bulk [--workers N | --scheduler ADDRESS] --index DB PATH...

The job follows dxconv's archive rules, which it calls in the host library
through the extension rather than restating them, so that a tree gives the
same outputs, names, statuses and report lines through ``dxconv -r -o DST
SRC`` and through this job:

- every DX document below SRC (found by its content, as dxconv --identify
  finds it) is converted to DST, mirroring the relative tree: SRC/a/b.dx
  becomes DST/a/b.txt. The input's extension is replaced only when it is a
  DX one (.dx, .dxt, any case, with a version suffix such as ;1); any other
  name gets the format's extension appended (SRC/a/notes becomes
  DST/a/notes.txt). With --files-from the inputs are the names in LIST (one
  a line, or NUL-separated with -0; "-" for standard input): a relative
  name keeps its folders below DST, an absolute one (or one with a ".."
  part) goes to DST by its base name;
- files that are not DX documents are refused (not-dx; with --force they
  are converted too), files that cannot be read and entries below folders
  that cannot be read or searched fail; inputs that would write one output
  fail, each naming the others, and the rest convert;
- each output streams from the writer on the worker into a temporary file
  beside it (.NAME.XXXXXX), renamed into place when complete: no output is
  held in memory, and a failed one leaves an earlier file as it was;
  temporaries left by earlier runs that were killed are removed at the
  start, and said so;
- --skip-existing and --update skip finished outputs, so a stopped job goes
  on where it stood; --report FILE appends one JSON line per input as its
  batch finishes and a summary line at the end, written by the same writer
  as dxconv --report (run id, time, exact name bytes, hashes; a skipped
  output keeps the hashes recorded for it, else the hash of what stands).

The work runs on a Dask distributed cluster: a local one of --workers
processes by default, listening on the loopback interface only (scheduler,
workers and their HTTP servers), or an existing one at --scheduler ADDRESS
(whose workers must be able to import dxfilter, read SRC and write DST; the
paths are made absolute here, on the client, so relative ones mean the
same to every worker). Files go to the workers in batches; a file that
fails never stops the job, and a worker that dies only costs its batch a
retry.

Exit status: 0 when every input was converted or skipped as asked, 1 when
any was refused or failed, 2 on a usage error (as dxconv).

With --index DB the job builds or updates the full-text index DB of the
documents below the PATHs, as ``dxgrep --index DB PATH...`` does, with the
reading spread over the cluster: dxgrep says which files the update must
read (new ones and those whose size or modification time changed; all of
them for an index of another filter module), the workers read them in
batches, each batch into a shard of its own (an SQLite file, dxgrep
--shard) in a temporary folder beside DB, and dxgrep then updates DB from
the shards (--shards) by the same rules, in the same order and with the
same writes as a local update: the index answers every query with the same
hits in the same order, a document that did not change is kept, one whose
content is unchanged is only restamped, removed files are removed, and a
file that changed after its worker read it, or that no shard holds (a batch
lost for good), is read again at the merge. The temporary folder goes at
the end, whatever happens. Exit status: dxgrep's (0, or 2 when a file or
folder could not be read or the index could not be written).
"""

import argparse
import os
import sys
import time

# ---------------------------------------------------------------------------
# The work of one batch, on a worker.


def convert_batch(jobs, settings):
    """Converts a batch of jobs ({"input", "output"}, absolute paths) with
    the host library's convert-one-file helper and returns their report
    entries, in order. A file that fails gets a "failed" entry; only the
    loss of the worker itself makes the batch run again."""
    from dxfilter import _dxfilter
    if settings.get("module"):
        os.environ.setdefault("DXFILTER_MODULE", settings["module"])
    recorded = settings.get("recorded") or {}
    formats = settings.get("formats") or [settings["to"]]
    out = []
    for job in jobs:
        outputs = job_outputs(job)
        try:
            known = {o: recorded[o] for o in outputs if o in recorded}
            out.extend(_dxfilter.convert_jobs(
                job["input"], outputs, formats=formats, layout=settings["layout"],
                paper=settings["paper"], strict=settings["strict"], force=settings["force"],
                max_amplification=settings["max_amplification"],
                skip_existing=settings["skip_existing"], update=settings["update"],
                make_folders=True, mode=settings["mode"], recorded=known or None))
        except Exception as e:  # noqa: BLE001 - one bad file never stops the batch
            out.extend(_failed(job["input"], "%s: %s" % (type(e).__name__, e)) for _ in outputs)
    return out


def job_outputs(job):
    """Every output of a job: its own, then those of the other formats of
    --to A,B,C beside it."""
    return [job["output"]] + job.get("more", [])


def _failed(path, reason):
    return {"input": path, "output": None, "status": "failed", "reason": reason,
            "warnings": [], "bytes": 0, "milliseconds": 0.0, "inputSha256": None,
            "outputSha256": None}


def index_batch(files, shard, settings):
    """Reads a batch of files (absolute paths, as bytes) into the new shard
    `shard` with dxgrep --shard, on a worker; returns dxgrep's status and
    messages. The shard is written under another name and renamed when
    whole, so that a batch run again, or lost, leaves nothing half made."""
    import subprocess
    from dxfilter import module_path, search
    program = settings["program"]
    if not os.access(program, os.X_OK):
        program = search._program(None)
    part = shard + ".part"
    for stale in (part, part + "-journal"):
        try:
            os.remove(stale)
        except FileNotFoundError:
            pass
    r = subprocess.run([program, "--module", module_path(), "-j", "1", "--shard", part, "--"] +
                       list(files), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    if os.path.exists(part):
        os.rename(part, shard)
    return {"status": r.returncode, "messages": r.stderr.decode("utf-8", "replace")}


# ---------------------------------------------------------------------------
# Planning, on the client.


class UsageError(Exception):
    pass


def _absolute(path):
    return os.path.abspath(path) if path != "-" else path


def plan(args, extension):
    """The plan of the host library for the job's inputs: a list of
    (input, output or None, step, reason), with absolute paths."""
    from dxfilter import _dxfilter
    dst = _absolute(args.dst)
    if args.files_from is not None:
        try:
            names = _dxfilter.read_files_from(args.files_from, args.null)
        except ValueError as e:
            raise UsageError(str(e))
        inputs = [(n, True) for n in names]
    else:
        inputs = [(args.src, False)]
    skip = []
    try:
        d = os.stat(dst)
        skip.append((d.st_dev, d.st_ino))  # never convert the outputs again
    except OSError:
        pass
    planned = _dxfilter.plan(inputs, recursive=args.files_from is None, follow_links=args.follow_links,
                             force=args.force, extension=extension, output_folder=dst,
                             skip_folders=skip, threads=os.cpu_count() or 1)
    # Relative names were planned as given (a list's keep their folders);
    # the workers get them absolute.
    return [(_absolute(i), dst + "/" + o if o else None, step, reason)
            for i, o, step, reason in planned]


def batches(jobs, size):
    """Batches of about `size` jobs, in order."""
    return [jobs[i:i + size] for i in range(0, len(jobs), size)]


def _parser():
    p = argparse.ArgumentParser(
        prog="python3 -m dxfilter.bulk",
        description="Convert a tree or a list of DX documents on a Dask cluster, by dxconv's "
                    "archive rules.")
    p.add_argument("paths", nargs="+", metavar="SRC DST",
                   help="the folder to convert and the folder to write to "
                        "(with --files-from: DST only; with --index: the PATHs to index)")
    p.add_argument("--index", metavar="DB",
                   help="build or update the full-text index DB of the PATHs (files or folders) "
                        "on the cluster, as dxgrep --index DB PATH... does")
    p.add_argument("-t", "--to", default="text",
                   help="output format (as dxconv --to); A,B,C for several from one pass")
    p.add_argument("--layout", action="store_true", help="text laid out in page columns")
    p.add_argument("--paper", default="letter", help="the page of docx, odt and pdf: letter or a4")
    p.add_argument("--strict", action="store_true", help="a damaged document fails")
    p.add_argument("--force", action="store_true",
                   help="convert files that are not DX documents too")
    p.add_argument("--max-amplification", type=float, metavar="N",
                   help="the cost bound per document (as dxconv)")
    p.add_argument("--files-from", metavar="LIST",
                   help="take the inputs from LIST, one a line ('-' for standard input); "
                        "relative names keep their folders below DST")
    p.add_argument("-0", "--null", action="store_true",
                   help="names in LIST end with NUL bytes (find -print0)")
    p.add_argument("-L", "--follow-links", action="store_true",
                   help="descend into symbolic links to folders")
    p.add_argument("--skip-existing", action="store_true", help="skip an output that exists")
    p.add_argument("--update", action="store_true",
                   help="skip an output that is newer than its input")
    p.add_argument("--report", metavar="FILE",
                   help="append one JSON line per input to FILE as it finishes, and a summary")
    p.add_argument("--workers", type=int, default=os.cpu_count() or 1, metavar="N",
                   help="worker processes of the local cluster (default: one per core)")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="use the cluster at ADDRESS (e.g. tcp://host:8786) instead of a local one")
    p.add_argument("--batch-size", type=int, default=0, metavar="N",
                   help="files per task (default: chosen from the number of files and workers)")
    p.add_argument("--retries", type=int, default=3, metavar="N",
                   help="times a batch is run again when it fails as a whole (default 3)")
    p.add_argument("-q", "--quiet", action="store_true", help="no summary line")
    return p


def _distributed_missing():
    """Why Dask's distributed cannot be used from this interpreter, or None."""
    try:
        import distributed  # noqa: F401
    except ImportError as e:
        return ("the cluster job needs Dask's distributed, which %s cannot import (%s): "
                "pip install 'dxfilter[dask]' (or distributed) into this Python, or use "
                "Debian's /usr/bin/python3 with python3-distributed" % (sys.executable, e))
    return None


def _say(what):
    print("dxfilter.bulk: %s" % what, file=sys.stderr)


def _shown(path):
    """A name for a line of text, escaped as dxconv escapes it."""
    from dxfilter import _dxfilter
    return _dxfilter.shown_name(path)


def _same_file_refusal(jobs):
    """dxconv's rule: no output may be one of the inputs (device and inode);
    the message naming both, or None."""
    inputs = {}
    for job in jobs:
        try:
            st = os.stat(job["input"])
            inputs[(st.st_dev, st.st_ino)] = job["input"]
        except OSError:
            pass
    for job in jobs:
        for output in job_outputs(job):
            try:
                st = os.stat(output)
            except OSError:
                continue
            other = inputs.get((st.st_dev, st.st_ino))
            if other:
                return "%s is the same file as the input %s; not writing over it" % (
                    output, other)
    return None


def main(argv=None):
    import dxfilter
    from dxfilter import _dxfilter
    p = _parser()
    args = p.parse_args(argv)
    if args.index is not None:
        return index_main(args, p)
    if args.files_from is not None:
        if len(args.paths) != 1:
            p.error("with --files-from give DST only")
        args.src, args.dst = None, args.paths[0]
    else:
        if len(args.paths) != 2:
            p.error("give SRC and DST")
        args.src, args.dst = args.paths
        if not os.path.isdir(args.src):
            p.error("%s is not a folder" % args.src)
    formats = args.to.split(",")
    for f in formats:
        if f not in dxfilter.FORMATS:
            p.error("unknown format %r (one of %s)" % (f, ", ".join(dxfilter.FORMATS)))
    extensions = [dxfilter.extension_of(f) for f in formats]
    if len(set(formats)) < len(formats) or len(set(extensions)) < len(extensions):
        p.error("--to names a format twice, or two formats that write one extension")
    if args.workers < 1 or args.batch_size < 0 or args.retries < 0:
        p.error("--workers must be at least 1, --batch-size and --retries not negative")
    try:
        # The choices checked here, once, as dxconv checks its options.
        _dxfilter.check_choices(formats[0] if not args.layout else "text", args.layout,
                                args.paper, args.strict, args.force, args.max_amplification)
        if args.layout and "text" not in formats:
            raise ValueError("layout applies to text output only")
    except ValueError as e:
        p.error(str(e))
    try:
        dxfilter.module_path()  # fails here, once, when the module is missing
    except dxfilter.DxError as e:
        _say(str(e))
        return 2
    problem = _distributed_missing()
    if problem:
        _say(problem)
        return 2

    start_wall = time.time()
    start = time.monotonic()
    try:
        os.makedirs(args.dst, exist_ok=True)
    except OSError as e:
        _say("cannot use %s as the output folder: %s" % (args.dst, e.strerror))
        return 2
    try:
        planned = plan(args, extensions[0])
    except (OSError, UsageError, ValueError) as e:
        _say(str(e))
        return 2
    jobs = [{"input": i, "output": o,
             "more": [_dxfilter.output_in_format(o, extensions[0], e) for e in extensions[1:]]}
            for i, o, step, _ in planned if step == "convert"]
    refusal = _same_file_refusal(jobs)
    if refusal:
        _say(refusal)
        return 2

    report_path = _absolute(args.report) if args.report else None
    recorded = _dxfilter.recorded_hashes(report_path) if report_path else {}
    try:
        report = _dxfilter.RunReport(report_path)
    except ValueError as e:
        _say(str(e))
        return 2
    if report.key is not None:
        for job in jobs:
            for what, path in [("input", job["input"])] + [("output", o) for o in job_outputs(job)]:
                try:
                    st = os.stat(path)
                except OSError:
                    continue
                if (st.st_dev, st.st_ino) == report.key:
                    _say("the report %s is the same file as the %s %s" % (args.report, what, path))
                    return 2

    for path in _dxfilter.remove_stale_temporaries([o for j in jobs for o in job_outputs(j)],
                                                   start_wall):
        _say("removed %s, a temporary file left by an earlier run" % _shown(path))
    for i, o, step, reason in planned:
        if step != "convert":
            _say("%s: %s" % (_shown(i), _shown(reason)))
            report.add(_dxfilter.settled_entry(i, step, reason))

    mask = os.umask(0)
    os.umask(mask)
    settings = {"formats": formats, "layout": args.layout, "paper": args.paper,
                "strict": args.strict, "force": args.force,
                "max_amplification": args.max_amplification,
                "skip_existing": args.skip_existing, "update": args.update,
                "mode": 0o666 & ~mask,
                "module": os.environ.get("DXFILTER_MODULE") or os.environ.get("DXCONV_MODULE", "")}
    run(jobs, settings, args, report, recorded)
    report.finish((time.monotonic() - start) * 1e3)
    c = report.counts()
    if not args.quiet:
        _say("%d files: %d converted, %d skipped, %d not DX, %d damaged, %d failed" %
             (c["inputs"], c["converted"], c["skipped"], c["notDx"], c["damaged"], c["failed"]))
    return 1 if c["notDx"] or c["failed"] else 0


def index_main(args, p):
    """python3 -m dxfilter.bulk --index DB PATH...: see the module's text."""
    import shutil
    import subprocess
    import tempfile
    import dxfilter
    from dxfilter import search
    converting = [name for name, given in (
        ("--files-from", args.files_from is not None), ("--report", args.report),
        ("--skip-existing", args.skip_existing), ("--update", args.update),
        ("--force", args.force), ("--strict", args.strict), ("--layout", args.layout),
        ("--max-amplification", args.max_amplification is not None)) if given]
    if converting:
        p.error("--index takes PATHs to index; %s applies to conversions" % converting[0])
    if args.workers < 1 or args.batch_size < 0 or args.retries < 0:
        p.error("--workers must be at least 1, --batch-size and --retries not negative")
    try:
        module = dxfilter.module_path()
        program = search._program(None)
    except dxfilter.DxError as e:
        _say(str(e))
        return 2
    problem = _distributed_missing()
    if problem:
        _say(problem)
        return 2
    db = _absolute(args.index)
    paths = [os.fsencode(_absolute(x)) for x in args.paths]
    base = [program, "--module", module, "--index", db]
    plan = subprocess.run(base + ["--to-read", "--"] + paths, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    sys.stderr.write(plan.stderr.decode("utf-8", "replace"))
    if plan.returncode not in (0, 2) or (plan.returncode == 2 and not plan.stdout):
        return 2
    files = [f for f in plan.stdout.split(b"\0") if f]
    try:
        shards = tempfile.mkdtemp(prefix="." + os.path.basename(db) + ".shards-",
                                  dir=os.path.dirname(db))
    except OSError as e:
        _say("cannot make the shards' folder beside %s: %s" % (db, e.strerror))
        return 2
    try:
        if files:
            _read_into_shards(files, shards, program, args)
        merge = subprocess.run(base + ["--shards", shards] + (["-q"] if args.quiet else []) +
                               ["--"] + paths, stdin=subprocess.DEVNULL)
        return merge.returncode
    finally:
        shutil.rmtree(shards, ignore_errors=True)


def _read_into_shards(files, shards, program, args):
    """The files read on the cluster, a shard per batch, into `shards`."""
    from distributed import as_completed
    client, cluster, size = _connect(args, len(files))
    from dxfilter import bulk as this  # by reference, as the workers import it
    try:
        futures = [client.submit(this.index_batch, b, os.path.join(shards, "shard-%06d.db" % i),
                                 {"program": program}, retries=args.retries, pure=False,
                                 key="dxfilter-index-%d-%s" % (i, os.getpid()))
                   for i, b in enumerate(batches(files, size))]
        for future in as_completed(futures):
            try:
                r = future.result()
            except Exception as e:  # noqa: BLE001 - read again at the merge
                if not args.quiet:
                    _say("a batch failed (%s); its files are read at the merge" % e)
                continue
            # What a worker could not read is read again at the merge,
            # which says so: its messages are not repeated here.
            del r
            future.release()
    finally:
        client.close()
        if cluster:
            cluster.close()


def _connect(args, count):
    """A client of the cluster the job runs on (the one at --scheduler, or a
    local one started here), that local cluster or None, and the batch size
    for `count` items."""
    from distributed import Client
    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
        workers = max(1, len(client.scheduler_info().get("workers", {})))
    else:
        cluster = local_cluster(args.workers)
        client = Client(cluster)
        workers = args.workers
    size = args.batch_size or max(1, min(256, count // (workers * 8) or 1))
    return client, cluster, size


def local_cluster(workers):
    """A local cluster that listens on the loopback interface only: the
    scheduler, the workers, their nannies and every HTTP server of theirs
    (Debian's distributed serves HTTP on all interfaces unless told where)."""
    from distributed import LocalCluster
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address="127.0.0.1:0",
                        worker_dashboard_address="127.0.0.1:0", silence_logs=40)


def run(jobs, settings, args, report, recorded):
    """Runs the batches on the cluster and adds each entry to the report."""
    from distributed import as_completed

    def record(entry):
        report.add(entry)
        if entry["status"] == "failed" and not args.quiet:
            _say("%s: %s" % (_shown(entry["input"]), _shown(entry["reason"])))
        for w in entry.get("warnings") or []:
            if not args.quiet:
                _say("%s: warning: %s" % (_shown(entry["input"]), w))

    if not jobs:
        return
    client, cluster, size = _connect(args, len(jobs))
    from dxfilter import bulk as this  # by reference, as the workers import it
    try:
        work = batches(jobs, size)
        futures = []
        for i, b in enumerate(work):
            s = dict(settings, recorded={j["output"]: recorded[j["output"]] for j in b
                                         if j["output"] in recorded})
            futures.append(client.submit(this.convert_batch, b, s, retries=args.retries,
                                         pure=False, key="dxfilter-batch-%d-%s" % (i, os.getpid())))
        batch_of = {f.key: b for f, b in zip(futures, work)}
        for future in as_completed(futures):
            try:
                entries = future.result()
            except Exception as e:  # noqa: BLE001 - the batch failed for good
                entries = [_failed(j["input"], "the batch failed: %s" % e)
                           for j in batch_of[future.key]]
            for e in entries:
                record(e)
            future.release()
    finally:
        client.close()
        if cluster:
            cluster.close()


if __name__ == "__main__":
    sys.exit(main())
