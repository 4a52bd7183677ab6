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
from ._dxfilter import CHECKPOINT_SIZE, Document, __version__, module_path  # noqa: F401

__all__ = ["__version__", "identify", "info", "convert", "Document", "DxError", "NotDxError", "Identity",
           "FORMATS", "extension_of", "is_binary", "module_path", "CHECKPOINT_SIZE"] + \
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
    """What a document is and holds, as one object of dxconv --info: path
    (None for bytes), size, dx, and then generation, formatName and stats
    for a DX document, or reason when it is not one. stats holds what one
    decoding pass finds: paragraphs, words, characters, pageBreaks, rulers,
    the attributes, pitches, alignments and spacings used, hiddenText and
    damage warnings. Nothing is written. Raises DxError when the source
    cannot be read (dxconv reports those with a null size)."""
    identity, stats = _dxfilter.info(source)
    if isinstance(source, (bytes, bytearray, memoryview)):
        path, size = None, memoryview(source).nbytes
    else:
        path = _os.fsdecode(_os.fspath(source))
        size = _os.stat(path).st_size
    out = {"path": path, "size": size, "dx": identity.dx}
    if identity.dx:
        out["generation"] = identity.generation
        out["formatName"] = identity.format_name
        out["stats"] = _json.loads(stats)
    else:
        out["reason"] = identity.reason
    return out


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
