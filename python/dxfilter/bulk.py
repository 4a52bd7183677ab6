"""Convert a tree of DX documents, or a list of them, on a Dask cluster.

    python3 -m dxfilter.bulk [options] SRC DST
    python3 -m dxfilter.bulk [options] --files-from LIST DST

Every DX document below SRC (found by the same test as dxconv --identify,
not by its name) is converted to DST, mirroring the relative tree: SRC/a/b.dx
becomes DST/a/b.txt, as dxconv -r -o DST writes it. With --files-from the
inputs are the names in LIST (one a line, or NUL-separated with -0; "-" for
standard input); relative names keep their folders below DST, absolute ones
go to DST by their base name.

The work runs on a Dask distributed cluster: a local one of --workers
processes by default, or an existing one at --scheduler ADDRESS (whose
workers must be able to import dxfilter and read SRC and write DST). Files
go to the workers in batches; a file that fails never stops the job, and a
worker that dies only costs its batch a retry.

Outputs are written as dxconv writes them: to a temporary file in the target
folder, renamed into place when complete, never over an input (checked by
device and inode). --skip-existing and --update skip finished outputs, so a
stopped job goes on where it stood; --report FILE appends one JSON line per
input as its batch finishes, with the fields of dxconv --report.
"""

import argparse
import hashlib
import os
import stat
import sys
import tempfile
import time

# ---------------------------------------------------------------------------
# The work of one batch, on a worker.


def _sha256_file(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 16)
            if not block:
                break
            h.update(block)
    return h.hexdigest()


def _newer(a, b):
    return a.st_mtime_ns > b.st_mtime_ns


def _skip_reason(job, settings):
    """Why the job's output is already done by the skip rules, or None."""
    if not settings["skip_existing"] and not settings["update"]:
        return None
    try:
        out = os.stat(job["output"])
    except OSError:
        return None
    if not stat.S_ISREG(out.st_mode):
        return None
    if settings["skip_existing"]:
        return "the output exists"
    try:
        inp = os.stat(job["input"])
    except OSError:
        return None  # the conversion will say what is wrong with it
    if _newer(out, inp):
        return "the output is newer than the input"
    return None


def _make_parents(path):
    parent = os.path.dirname(path)
    if parent:
        try:
            os.makedirs(parent, exist_ok=True)
        except OSError as e:
            raise OSError("cannot create the folder %s: %s" % (parent, e.strerror or e))


def _write_atomic(path, data, mode):
    """Writes `data` to a temporary file beside `path` and renames it into
    place: the output is whole or absent, and an earlier one is never
    damaged."""
    folder = os.path.dirname(path) or "."
    fd, temp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
        os.chmod(temp, mode)
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except OSError:
            pass
        raise


def _same_file(a, b):
    return (a.st_dev, a.st_ino) == (b.st_dev, b.st_ino)


def _entry(job, status, reason=None, output=None, ms=0.0, in_sha=None, out_sha=None):
    try:
        size = os.stat(job["input"]).st_size
    except OSError:
        size = 0
    return {"input": job["input"], "output": output, "status": status, "reason": reason,
            "warnings": [], "bytes": size, "milliseconds": round(ms, 3),
            "inputSha256": in_sha, "outputSha256": out_sha}


def _convert_one(dxfilter, job, settings, taken):
    """The report entry of one job."""
    reason = _skip_reason(job, settings)
    if reason:
        return _entry(job, "skipped", reason, output=job["output"])
    start = time.perf_counter()
    in_sha = None
    try:
        # Identified first: that refuses a FIFO or a device, which hashing
        # would wait on for ever.
        identity = dxfilter.identify(job["input"])
        in_sha = _sha256_file(job["input"])
        if not identity.dx:
            return _entry(job, "not-dx", identity.reason,
                          ms=(time.perf_counter() - start) * 1e3, in_sha=in_sha)
        first = taken.setdefault(job["output"], job["input"])
        if first != job["input"]:
            raise OSError("%s is the output of %s as well" % (job["output"], first))
        try:
            here, there = os.stat(job["input"]), os.stat(job["output"])
            if _same_file(here, there):
                raise OSError("the output %s is the input itself" % job["output"])
        except FileNotFoundError:
            pass
        data = dxfilter._dxfilter.convert(job["input"], settings["to"], settings["layout"],
                                          raw=True)
        _make_parents(job["output"])
        _write_atomic(job["output"], data, settings["mode"])
    except dxfilter.DxError as e:
        return _entry(job, "failed", e.reason, ms=(time.perf_counter() - start) * 1e3,
                      in_sha=in_sha)
    except OSError as e:
        why = e.strerror if e.strerror and not e.filename else str(e)
        return _entry(job, "failed", why, ms=(time.perf_counter() - start) * 1e3,
                      in_sha=in_sha)
    ms = (time.perf_counter() - start) * 1e3
    return _entry(job, "converted", output=job["output"], ms=ms, in_sha=in_sha,
                  out_sha=hashlib.sha256(data).hexdigest())


def convert_batch(jobs, settings):
    """Converts a batch of jobs ({"input", "output"} each) and returns their
    report entries, in order. A file that fails gets a "failed" entry; only
    the loss of the worker itself makes the batch run again."""
    import dxfilter
    if settings.get("module"):
        os.environ.setdefault("DXCONV_MODULE", settings["module"])
    taken = {}
    out = []
    for job in jobs:
        try:
            out.append(_convert_one(dxfilter, job, settings, taken))
        except Exception as e:  # noqa: BLE001 - one bad file never stops the batch
            out.append(_entry(job, "failed", "%s: %s" % (type(e).__name__, e)))
    return out


# ---------------------------------------------------------------------------
# Planning, on the client.


def _output_name(name, extension):
    """dxconv's output name: the base name without its last extension (a
    leading dot is no extension), with the format's."""
    base, dot, _ = name.rpartition(".")
    if not dot or not base:
        base = name
    return base + "." + extension


def _not_regular_kind(mode):
    """What a file that is not a regular one is, in dxconv's words."""
    if stat.S_ISREG(mode):
        return None
    if stat.S_ISFIFO(mode):
        return "a FIFO"
    if stat.S_ISCHR(mode) or stat.S_ISBLK(mode):
        return "a device"
    if stat.S_ISSOCK(mode):
        return "a socket"
    return "not a regular file"


def _walk(root, follow_links, skip):
    """The files below `root` as dxconv -r walks them: depth first, each
    folder's entries sorted by name (bytes), so that two walks give the same
    list. Returns ([(path, relative path, why it is no regular file or
    None)], [(path, problem)]). Folders whose (device, inode) is in `skip`
    are not entered; symbolic links to folders only with follow_links, and
    never one back to a folder on the way down."""
    files, problems = [], []

    def folder(path, rel, st, ancestors):
        key = (st.st_dev, st.st_ino)
        if key in skip:
            return
        if key in ancestors:
            problems.append((path, "a link back to a folder above it; not followed"))
            return
        try:
            names = sorted(os.listdir(path), key=os.fsencode)
        except OSError as e:
            problems.append((path, e.strerror or str(e)))
            return
        for name in names:
            entry(path + "/" + name, rel + "/" + name if rel else name, ancestors | {key})

    def entry(path, rel, ancestors):
        try:
            st = os.lstat(path)
        except OSError as e:
            problems.append((path, e.strerror or str(e)))
            return
        link = stat.S_ISLNK(st.st_mode)
        if link:
            try:
                st = os.stat(path)
            except OSError:
                files.append((path, rel, "a dangling symbolic link"))
                return
            if stat.S_ISDIR(st.st_mode) and not follow_links:
                return  # links to folders are not followed unless asked
        if stat.S_ISDIR(st.st_mode):
            folder(path, rel, st, ancestors)
        else:
            files.append((path, rel, _not_regular_kind(st.st_mode)))

    top = root.rstrip("/") or "/"
    try:
        st = os.stat(top)
    except OSError as e:
        return [], [(root, e.strerror or str(e))]
    if not stat.S_ISDIR(st.st_mode):
        return [(top, os.path.basename(top), _not_regular_kind(st.st_mode))], []
    folder(top, "", st, frozenset())
    return files, problems


def _read_list(name, nul):
    data = sys.stdin.buffer.read() if name == "-" else open(name, "rb").read()
    sep = b"\0" if nul else b"\n"
    return [os.fsdecode(n) for n in data.split(sep) if n]


class UsageError(Exception):
    pass


def plan(args, extension):
    """The jobs, in order; the (device, inode) of every input; the report
    entries of files settled on the way (not regular, an output that is an
    input); and the problems of the walk (path, reason)."""
    dst = args.dst.rstrip("/") or "/"
    pairs = []
    settled = []
    problems = []
    if args.files_from is not None:
        # As dxconv --files-from -o DST: every output in DST by its base name.
        taken = {}
        for name in _read_list(args.files_from, args.null):
            out = dst + "/" + _output_name(os.path.basename(name.rstrip("/")), extension)
            if out in taken:
                raise UsageError("%s and %s would both be written to %s" %
                                 (name, taken[out], out))
            taken[out] = name
            pairs.append((name, out))
    else:
        skip = set()
        try:
            d, s = os.stat(dst), os.stat(args.src)
            # Never convert the outputs again; but DST may be SRC itself
            # (outputs beside their inputs), and then the tree is walked.
            if (d.st_dev, d.st_ino) != (s.st_dev, s.st_ino):
                skip.add((d.st_dev, d.st_ino))
        except OSError:
            pass
        files, problems = _walk(args.src, args.follow_links, skip)
        for path, rel, kind in files:
            if kind:
                settled.append(_entry({"input": path}, "not-dx", kind))
                continue
            folder, base = os.path.split(rel)
            pairs.append((path, dst + "/" + (folder + "/" if folder else "") +
                          _output_name(base, extension)))

    inputs = set()
    for path, _ in pairs:
        try:
            st = os.stat(path)
            inputs.add((st.st_dev, st.st_ino))
        except OSError:
            pass
    jobs = []
    for path, out in pairs:
        job = {"input": path, "output": out}
        try:
            st = os.stat(out)
            if (st.st_dev, st.st_ino) in inputs:
                settled.append(_entry(job, "failed", "the output %s is an input" % out))
                continue
        except OSError:
            pass
        jobs.append(job)
    return jobs, inputs, settled, problems


def batches(jobs, size):
    """Batches of about `size` jobs; the jobs of one output name stay in one
    batch, so that the first of them wins whatever order batches run in."""
    out, current, last_out = [], [], None
    for job in sorted(jobs, key=lambda j: j["output"]):
        if len(current) >= size and job["output"] != last_out:
            out.append(current)
            current = []
        current.append(job)
        last_out = job["output"]
    if current:
        out.append(current)
    return out


class Report:
    """The JSON-lines report: opened for appending, one whole line written
    at a time, so that a stopped job leaves a valid record of what finished."""

    def __init__(self, path):
        import json
        self._json = json
        self.fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_CLOEXEC, 0o666)
        st = os.fstat(self.fd)
        self.key = (st.st_dev, st.st_ino)

    def add(self, entry):
        line = (self._json.dumps(entry, ensure_ascii=False, separators=(",", ":")) + "\n")
        data = line.encode("utf-8", "surrogateescape")
        while data:
            n = os.write(self.fd, data)
            data = data[n:]

    def close(self):
        os.close(self.fd)


def _parser():
    p = argparse.ArgumentParser(
        prog="python3 -m dxfilter.bulk",
        description="Convert a tree or a list of DX documents on a Dask cluster.")
    p.add_argument("paths", nargs="+", metavar="SRC DST",
                   help="the folder to convert and the folder to write to "
                        "(with --files-from: DST only)")
    p.add_argument("-t", "--to", default="text", help="output format (as dxconv --to)")
    p.add_argument("--layout", action="store_true", help="text laid out in page columns")
    p.add_argument("--files-from", metavar="LIST",
                   help="take the inputs from LIST, one a line ('-' for standard input)")
    p.add_argument("-0", "--null", action="store_true",
                   help="names in LIST end with NUL bytes (find -print0)")
    p.add_argument("-L", "--follow-links", action="store_true",
                   help="descend into symbolic links to folders")
    p.add_argument("--skip-existing", action="store_true", help="skip an output that exists")
    p.add_argument("--update", action="store_true",
                   help="skip an output that is newer than its input")
    p.add_argument("--report", metavar="FILE",
                   help="append one JSON line per input to FILE as it finishes")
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


def main(argv=None):
    import dxfilter
    p = _parser()
    args = p.parse_args(argv)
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
    if args.to not in dxfilter.FORMATS:
        p.error("unknown format %r (one of %s)" % (args.to, ", ".join(dxfilter.FORMATS)))
    if args.workers < 1 or args.batch_size < 0 or args.retries < 0:
        p.error("--workers must be at least 1, --batch-size and --retries not negative")
    try:
        dxfilter.module_path()  # fails here, once, when the module is missing
    except dxfilter.DxError as e:
        print("dxfilter.bulk: %s" % e, file=sys.stderr)
        return 2
    problem = _distributed_missing()
    if problem:
        print("dxfilter.bulk: %s" % problem, file=sys.stderr)
        return 2

    try:
        os.makedirs(args.dst, exist_ok=True)
    except OSError as e:
        print("dxfilter.bulk: cannot use %s as the output folder: %s" % (args.dst, e.strerror),
              file=sys.stderr)
        return 2
    try:
        jobs, inputs, settled, problems = plan(args, dxfilter.extension_of(args.to))
    except (OSError, UsageError) as e:
        print("dxfilter.bulk: %s" % e, file=sys.stderr)
        return 2
    for path, why in problems:
        print("dxfilter.bulk: %s: %s" % (path, why), file=sys.stderr)

    report = None
    if args.report:
        try:
            report = Report(args.report)
        except OSError as e:
            print("dxfilter.bulk: cannot write the report %s: %s" % (args.report, e.strerror),
                  file=sys.stderr)
            return 2
        if report.key in inputs:
            print("dxfilter.bulk: the report %s is one of the inputs" % args.report,
                  file=sys.stderr)
            return 2
        jobs = [j for j in jobs if not _is(j["output"], report.key)]

    mask = os.umask(0)
    os.umask(mask)
    settings = {"to": args.to, "layout": args.layout, "skip_existing": args.skip_existing,
                "update": args.update, "mode": 0o666 & ~mask,
                "module": os.environ.get("DXCONV_MODULE", "")}
    counts = run(jobs, settled, settings, args, report)
    if report:
        report.close()
    if not args.quiet:
        print("dxfilter.bulk: %d converted, %d skipped, %d not DX, %d failed" %
              (counts["converted"], counts["skipped"], counts["not-dx"], counts["failed"]),
              file=sys.stderr)
    return 1 if counts["failed"] or problems else 0


def _is(path, key):
    try:
        st = os.stat(path)
    except OSError:
        return False
    return (st.st_dev, st.st_ino) == key


def run(jobs, settled, settings, args, report):
    """Runs the batches on the cluster; returns the count of each status."""
    from distributed import Client, LocalCluster, as_completed
    counts = {"converted": 0, "skipped": 0, "not-dx": 0, "failed": 0}

    def record(entry):
        counts[entry["status"]] += 1
        if report:
            report.add(entry)

    for e in settled:
        record(e)
    if not jobs:
        return counts

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
        workers = max(1, len(client.scheduler_info().get("workers", {})))
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None, silence_logs=40)
        client = Client(cluster)
        workers = args.workers
    size = args.batch_size or max(1, min(256, len(jobs) // (workers * 8) or 1))
    from dxfilter import bulk as this  # by reference, as the workers import it
    try:
        work = batches(jobs, size)
        futures = [client.submit(this.convert_batch, b, settings, retries=args.retries,
                                 pure=False, key="dxfilter-batch-%d-%s" % (i, os.getpid()))
                   for i, b in enumerate(work)]
        batch_of = {f.key: b for f, b in zip(futures, work)}
        for future in as_completed(futures):
            try:
                entries = future.result()
            except Exception as e:  # noqa: BLE001 - the batch failed for good
                entries = [_entry(j, "failed", "the batch failed: %s" % e)
                           for j in batch_of[future.key]]
            for e in entries:
                record(e)
            future.release()
    finally:
        client.close()
        if cluster:
            cluster.close()
    return counts


if __name__ == "__main__":
    sys.exit(main())
