"""dxfilter: DEC DX word-processing documents from Python.

Read both DX generations ("DEC DX 3.0 and below" and "DEC DX 3.1") through
the filter module, the way dxconv does:

    import dxfilter
    dxfilter.identify("letter.dx")             # Identity(dx=True, generation='3.1', ...)
    text = dxfilter.convert("letter.dx")       # str; to="html", "rtf", "trace", ...
    info = dxfilter.info(data)                 # a dict, like dxconv --info; bytes work too
    for call in dxfilter.Document("letter.dx"):
        print(call.name, call)                 # SoChar(ch=72), SoBreak(kind=1, zero=0), ...

A source is a path (str or os.PathLike) or the document's bytes (bytes,
bytearray, memoryview). The functions release the GIL while the module
decodes. Errors raise DxError (with dxconv's reason); a source that is not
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

__all__ = ["__version__", "identify", "info", "convert", "Document", "DxError", "NotDxError", "Identity",
           "FORMATS", "extension_of", "is_binary", "module_path", "CHECKPOINT_SIZE", "RAW_CHECKPOINT_SIZE"] + \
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


def identify(source) -> Identity:
    """Whether ``source`` (a path or bytes) is a DX document, by the same
    rule as dxconv --identify: its generation and format name, or the reason
    it is not one (Identity.dx is then False). Only the first 4096 bytes are
    read. Raises DxError when a path cannot be opened or read."""
    return _dxfilter.identify(source)


def info(source) -> dict:
    """What a document is and holds: the catalogue record of dxconv --info
    (schema "dxfilter-info/1"; every key present, None where unknown): path
    and pathBytes, size, modified, sha256, mimeType, dx, damaged, reason,
    generation, formatName, pages, stats (paragraphs, words, characters,
    pageBreaks, rulers, the attributes, pitches, alignments, tab types and
    spacings used, with the names of their codes, hiddenText and damage
    warnings) and error. For bytes, path, pathBytes and modified are None.
    Nothing is written. Raises DxError when the source cannot be read or
    decoded (dxconv prints those records with their error)."""
    path = None
    if isinstance(source, (bytes, bytearray, memoryview)):
        fd = _os.memfd_create("dxfilter-info")
        try:
            data = memoryview(source).cast("B")
            while data:
                data = data[_os.write(fd, data):]
            record = _json.loads(_dxfilter.info_record(b"/proc/self/fd/%d" % fd))
        finally:
            _os.close(fd)
        record.update(path=None, pathBytes=None, modified=None)
    else:
        path = _os.fsencode(_os.fspath(source))
        record = _json.loads(_dxfilter.info_record(path))
    if record["error"] is not None:
        raise DxError(record["error"], path if path is None else _os.fsdecode(path))
    return record


def convert(source, to: str = "text", layout: bool = False, name=None):
    """The document ``source`` (a path or bytes) converted to the format
    ``to`` (one of FORMATS), exactly as dxconv --to writes it: str for the
    text formats (text, html, rtf, trace), bytes for binary ones (see
    is_binary). ``layout`` lays text out in page columns (dxconv --layout).
    ``name``, for bytes: the file name they came from, which HTML and RTF
    show as dxconv does (a path gives its own).
    Raises NotDxError when the source is not a DX document, DxError when it
    cannot be read, ValueError for an unknown format."""
    _format(to)
    return _dxfilter.convert(source, to, layout, name)
