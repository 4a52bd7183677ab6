"""Searching documents and their full-text index from Python, through the
dxgrep program (one implementation of the rules for every front end):

    for hit in dxfilter.grep("ledger paper", ["archive/"], ignore_case=True):
        print(hit.path, hit.page, hit.line, hit.text)

    index = dxfilter.Index("archive.db")
    index.update(["archive/"])                # build, or bring up to date
    for hit in index.search('"ledger paper" OR invoic*', limit=20):
        print(hit.rank, hit.path, hit.page, hit.line)

A hit is one line of the page, as dxconv --layout sets it, that a match
lies on; a match wrapped over two lines gives a hit for each.  Paths come
back as str, or as bytes when the file's name is not UTF-8.  dxgrep is
found beside the filter module's library directory (../bin), then on
$PATH; $DXGREP or program= names another.  Errors raise DxError with
dxgrep's message.
"""

import base64 as _base64
import json as _json
import os as _os
import shutil as _shutil
import subprocess as _subprocess
from typing import Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union

from ._types import DxError

PathArg = Union[str, bytes, "_os.PathLike"]


class Hit(NamedTuple):
    path: Union[str, bytes]        # bytes when the name is not UTF-8
    page: int                      # 1 and one more after each page break
    line: int                      # the line of that page, from 1
    paragraph: int                 # the paragraph's number, from 1
    text: str                      # the line as --layout writes it
    spans: Tuple[Tuple[int, int], ...]  # byte offsets of the matches in the line's UTF-8
    rank: int = 0                  # an index's answers: 1 for the best
    score: float = 0.0             # its BM25 score (lower is better)


def _program(program: Optional[str]) -> str:
    if program:
        return program
    named = _os.environ.get("DXGREP")
    if named:
        return named
    try:
        from . import _dxfilter
        lib = _os.path.dirname(_os.path.realpath(_dxfilter.module_path()))
        for up in ("..", _os.path.join("..", "..")):
            candidate = _os.path.normpath(_os.path.join(lib, up, "bin", "dxgrep"))
            if _os.access(candidate, _os.X_OK):
                return candidate
    except Exception:  # no module loaded: the search on $PATH decides
        pass
    found = _shutil.which("dxgrep")
    if not found:
        raise DxError("dxgrep was not found: install it, or name it with program= or $DXGREP")
    return found


def _path(p: PathArg) -> bytes:
    return _os.fsencode(_os.fspath(p))


def _decoded_path(data) -> Union[str, bytes]:
    # The exact bytes come in pathBytes when the name is not UTF-8.
    if data.get("pathBytes"):
        return _base64.b64decode(data["pathBytes"])
    return data["path"]["text"]


def _hits(lines: Iterator[bytes]) -> Iterator[Hit]:
    for raw in lines:
        event = _json.loads(raw)
        if event.get("type") != "match":
            continue
        d = event["data"]
        spans = tuple((m["start"], m["end"]) for m in d["submatches"])
        yield Hit(_decoded_path(d), d["page_number"], d["line_number"], d["paragraph"],
                  d["lines"]["text"].rstrip("\n"), spans, d.get("rank", 0), d.get("score", 0.0))


def _run(argv: List[bytes]) -> Iterator[Hit]:
    proc = _subprocess.Popen(argv, stdout=_subprocess.PIPE, stderr=_subprocess.PIPE,
                             stdin=_subprocess.DEVNULL)
    try:
        yield from _hits(proc.stdout)
    finally:
        proc.stdout.close()
        err = proc.stderr.read().decode("utf-8", "replace")
        proc.stderr.close()
        status = proc.wait()
    if status == 2:
        raise DxError(err.strip() or "dxgrep failed")


def grep(pattern: Union[str, Sequence[str]], paths: Sequence[PathArg], *, fixed: bool = False,
         ignore_case: bool = False, smart_case: bool = False, word: bool = False,
         max_count: Optional[int] = None, threads: Optional[int] = None,
         program: Optional[str] = None) -> Iterator[Hit]:
    """The lines that a match of ``pattern`` (a PCRE2 regular expression,
    or several) lies on, in the documents below ``paths``, file by file in
    a fixed order, as ``dxgrep`` finds them."""
    argv = [_os.fsencode(_program(program)), b"--json"]
    for flag, on in ((b"-F", fixed), (b"-i", ignore_case), (b"-S", smart_case), (b"-w", word)):
        if on:
            argv.append(flag)
    if max_count is not None:
        argv += [b"-m", str(int(max_count)).encode()]
    if threads is not None:
        argv += [b"-j", str(int(threads)).encode()]
    for p in [pattern] if isinstance(pattern, str) else pattern:
        argv += [b"-e", p.encode()]
    argv += [b"--"] + [_path(p) for p in paths]
    return _run(argv)


class Index:
    """The full-text index at ``path`` (an SQLite database; see dxgrep(1))."""

    def __init__(self, path: PathArg, *, program: Optional[str] = None):
        self.path = _path(path)
        self._program = program

    def update(self, paths: Sequence[PathArg], *, threads: Optional[int] = None) -> str:
        """Builds the index of the documents below ``paths``, or brings it
        up to date; returns dxgrep's summary line."""
        argv = [_os.fsencode(_program(self._program)), b"--index", self.path]
        if threads is not None:
            argv += [b"-j", str(int(threads)).encode()]
        r = _subprocess.run(argv + [b"--"] + [_path(p) for p in paths], stdout=_subprocess.PIPE,
                            stderr=_subprocess.PIPE, stdin=_subprocess.DEVNULL)
        err = r.stderr.decode("utf-8", "replace").strip()
        if r.returncode != 0:
            raise DxError(err or "dxgrep --index failed")
        return err.splitlines()[-1] if err else ""

    def search(self, query: str, *, limit: Optional[int] = None) -> List[Hit]:
        """The paragraphs that answer the FTS5 ``query``, the best first,
        each as the lines its matches lie on."""
        argv = [_os.fsencode(_program(self._program)), b"--json", b"--in", self.path]
        if limit is not None:
            argv += [b"-m", str(int(limit)).encode()]
        return list(_run(argv + [b"--", query.encode()]))
