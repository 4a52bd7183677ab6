"""dxfilter: DEC DX word-processing documents from Python.

Read both DX generations ("DEC DX 3.0 and below" and "DEC DX 3.1") through
the filter module, the way dxconv does:

    import dxfilter
    dxfilter.identify("letter.dx")             # Identity(dx=True, generation='3.1', ...)
    text = dxfilter.convert("letter.dx")       # str; to="html", "rtf", "trace", ...
    info = dxfilter.info(data=content)         # a dict, like dxconv --info
    for call in dxfilter.Document("letter.dx"):
        print(call.name, call)                 # SoChar(ch=72), SoBreak(kind=1, zero=0), ...

A document is given by its path, as str, bytes (os.fsencode's form, for
names that are not UTF-8) or os.PathLike, as open() takes it (a path with a
NUL byte raises ValueError); or by its content, always through the keyword
argument data= (bytes, bytearray, memoryview):

    dxfilter.identify(b"/archive/caf\xe9.dx")   # a path given as bytes
    dxfilter.identify(data=open(p, "rb").read())  # the document's bytes

The functions release the GIL while the module decodes. Errors raise DxError (with dxconv's reason); a source that is not
a DX document raises NotDxError, a subclass. ``python3 -m dxfilter.bulk``
converts trees of documents on a Dask cluster.

The filter module (libdxfilter.so) is found beside the extension, in the
build tree's or the installation's library directory, or by the dynamic
loader; $DXFILTER_MODULE (or its older name $DXCONV_MODULE) names another
one.
"""

import json as _json
import os as _os

from ._types import (CALL_TYPES, DxError, Identity, NotDxError, SoAlign, SoAttr,  # noqa: F401
                     SoBreak, SoChar, SoIndents, SoMargins, SoPitch, SoSection,
                     SoSpacing, SoSpecial, SoTab, SoTabsBegin, SoTabsEnd)
from . import _dxfilter
from ._dxfilter import (CHECKPOINT_SIZE, RAW_CHECKPOINT_SIZE, Document, __version__,  # noqa: F401
                        module_path)
from .search import Hit, Index, grep  # noqa: F401  (through the dxgrep program)

__all__ = ["__version__", "identify", "info", "convert", "Document", "DxError", "NotDxError", "Identity",
           "FORMATS", "extension_of", "is_binary", "module_path", "CHECKPOINT_SIZE", "RAW_CHECKPOINT_SIZE",
           "grep", "Index", "Hit"] + \
          [c.__name__ for c in CALL_TYPES]

_FORMATS = {name: (ext, binary) for name, ext, binary in _dxfilter.formats()}

#: The output formats convert() takes, as dxconv --to names them.
FORMATS = tuple(_FORMATS)


def _format(to):
    if to not in _FORMATS:
        raise ValueError("unknown format %r (one of %s)" % (to, ", ".join(FORMATS)))
    return _FORMATS[to]


def extension_of(to: str) -> str:
    """The file name extension (without the dot) dxconv gives output in the
    format ``to``, e.g. "txt" for "text"."""
    return _format(to)[0]


def is_binary(to: str) -> bool:
    """Whether convert(..., to=to) returns bytes (else str)."""
    return _format(to)[1]


def identify(source=None, *, data=None) -> Identity:
    """Whether the document at the path ``source`` (str, bytes or
    os.PathLike), or the content ``data``, is a DX document, by the same
    rule as dxconv --identify: its generation and format name, or the reason
    it is not one (Identity.dx is then False). Only the first 4096 bytes are
    read. Raises DxError when a path cannot be opened or read, ValueError
    for a path with a NUL byte, TypeError when neither or both are given."""
    return _dxfilter.identify(source, data=data)


def info(source=None, *, data=None) -> dict:
    """What a document is and holds: the catalogue record of dxconv --info
    (schema "dxfilter-info/1"; every key present, None where unknown): path
    and pathBytes, size, modified, sha256, mimeType, dx, damaged, reason,
    generation, formatName, pages, stats (paragraphs, words, characters,
    pageBreaks, rulers, the attributes, pitches, alignments, tab types and
    spacings used, with the names of their codes, hiddenText and damage
    warnings) and error. ``source`` is a path (str, bytes or os.PathLike; a
    NUL byte in it raises ValueError, as open() does), ``data`` the content
    instead; for data, path, pathBytes and modified are None. Nothing is
    written. Raises DxError when the source cannot be read or decoded
    (dxconv prints those records with their error)."""
    if (source is None) == (data is None):
        raise TypeError("give the document's path, or its bytes as data=, not both")
    path = None
    if data is not None:
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("data= is the document's bytes (bytes, bytearray or memoryview), "
                            "not " + type(data).__name__)
        fd = _os.memfd_create("dxfilter-info")
        try:
            view = memoryview(data).cast("B")
            while view:
                view = view[_os.write(fd, view):]
            record = _json.loads(_dxfilter.info_record(b"/proc/self/fd/%d" % fd))
        finally:
            _os.close(fd)
        record.update(path=None, pathBytes=None, modified=None)
    else:
        path = _os.fsencode(_os.fspath(source))
        if b"\0" in path:
            raise ValueError("embedded null byte")
        record = _json.loads(_dxfilter.info_record(path))
    if record["error"] is not None:
        raise DxError(record["error"], path if path is None else _os.fsdecode(path))
    return record


def convert(source=None, to: str = "text", layout: bool = False, name=None, *, data=None,
            paper: str = "letter", strict: bool = False, force: bool = False,
            max_amplification=None):
    """The document at the path ``source`` (str, bytes or os.PathLike), or
    the content ``data``, converted to the format ``to`` (one of FORMATS),
    exactly as dxconv --to writes it: str for the text formats, bytes for
    binary ones (see is_binary). The choices of dxconv's command line:

    - ``layout``: text laid out in page columns (--layout);
    - ``paper``: "letter" or "a4", the page of docx, odt and pdf (--paper);
    - ``strict``: a damaged document raises DxError (--strict);
    - ``force``: convert a file that is not a DX document by the rule of
      identify() all the same (--force);
    - ``max_amplification``: the cost bound per document, at least 1
      (--max-amplification; None for dxconv's default).

    ``name``, for data: the file name it came from, which HTML and RTF show
    as dxconv does (a path gives its own).
    Raises NotDxError when the source is not a DX document, DxError when it
    cannot be read (or is damaged, with strict), ValueError for an unknown
    format or paper, a choice that does not fit, or a path with a NUL
    byte.

    ``to`` may also name several formats, as a list or tuple or as
    "pdf,docx,text" (dxconv --to A,B,C): the document is decoded once for
    all of them, and the result is a dict of each format's name and its
    output, each the same as convert() gives for that format alone."""
    if isinstance(to, str) and "," in to:
        to = to.split(",")
    if isinstance(to, (list, tuple)):
        for t in to:
            _format(t)
        return _dxfilter.convert_many(source, list(to), layout, name, data=data, paper=paper,
                                      strict=strict, force=force,
                                      max_amplification=max_amplification)
    _format(to)
    return _dxfilter.convert(source, to, layout, name, data=data, paper=paper, strict=strict,
                             force=force, max_amplification=max_amplification)
