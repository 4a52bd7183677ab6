"""The records and exceptions of the dxfilter package.

Every routine call of the filter module has a record class here: a named
tuple whose fields are the routine's arguments, named and ordered as dxconv's
trace format writes them. ``call.name`` is the routine's name.
"""

from typing import NamedTuple, Optional


class DxError(Exception):
    """A document could not be read or converted.

    ``reason`` is dxconv's reason (e.g. "No such file or directory",
    "empty document"); ``path`` is the file, or None for bytes.
    """

    def __init__(self, reason: str, path: Optional[str] = None):
        super().__init__(reason, path)
        self.reason = reason
        self.path = path

    def __str__(self) -> str:
        return "%s: %s" % (self.path, self.reason) if self.path else self.reason


class NotDxError(DxError):
    """The source is not a DX document; ``reason`` says why (e.g.
    "its body holds binary data", "PNG image data")."""


class Identity(NamedTuple):
    """What identify() finds: whether the source is a DX document, its
    generation ("3.0" or "3.1") and format name, or why it is not one.
    ``damaged`` is true for a DX document whose first bytes show damage
    (framing broken or cut short, text after the end marker); ``reason``
    then says what: it converts with a warning, and fails with strict."""
    dx: bool
    generation: str
    format_name: str
    reason: str
    damaged: bool = False


class _Call:
    """Behaviour shared by every call record."""
    __slots__ = ()

    @property
    def name(self) -> str:
        """The routine's name, e.g. "SoChar"."""
        return type(self).__name__

    # A record equals only a record of the same routine: SoAttr(4, 1) is not
    # SoSpecial(4, 1), though both are the tuple (4, 1).
    def __eq__(self, other):
        return type(self) is type(other) and tuple.__eq__(self, other)

    def __ne__(self, other):
        return not self.__eq__(other)

    def __hash__(self):
        return hash((type(self).__name__, tuple(self)))

    def as_trace(self) -> dict:
        """The call as one object of dxconv's trace format."""
        d = {"call": type(self).__name__}
        d.update(zip(self._fields, self))
        if d["call"] == "SoChar" and 0 <= self[0] <= 0xFF:
            d["text"] = self.text
        return d


def _cp437_text(code: int) -> str:
    """The character of a code page 437 code as dxconv writes it (its
    glyphs for the codes below 0x20)."""
    from . import _dxfilter
    return _dxfilter.cp437_text(code)


def _call(name, doc, fields):
    base = NamedTuple(name, [(f, int) for f in fields])
    cls = type(name, (_Call, base), {"__slots__": (), "__doc__": doc,
                                      "__module__": "dxfilter"})
    return cls


SoChar = _call("SoChar", "A character: ch, a code page 437 code.", ["ch"])
SoChar.text = property(
    lambda self: _cp437_text(self[0]) if 0 <= self[0] <= 0xFF else "",
    doc="The character as text (UTF-8 in the trace); empty for a code outside the code page.")
SoSpecial = _call("SoSpecial", "A special character: code 1 tab, 3 soft word end, "
                  "4 page break, 6 no-break space; count always 1.", ["code", "count"])
SoAttr = _call("SoAttr", "An attribute switched: attr 2 bold, 4 underline, 10 italic, "
               "11 strike-through; on 1 or 0.", ["attr", "on"])
SoPitch = _call("SoPitch", "The type size: value in half-points.", ["value"])
SoAlign = _call("SoAlign", "Alignment: 1 left, 3 centred, 4 justified.", ["align"])
SoIndents = _call("SoIndents", "Paragraph indents in twips.", ["left", "right", "first"])
SoTabsBegin = _call("SoTabsBegin", "The tab stops of a ruler follow.", [])
SoTabsEnd = _call("SoTabsEnd", "The end of a ruler's tab stops.", [])
SoTab = _call("SoTab", "A tab stop: type 1 left, 2 right, 4 decimal; position in twips.",
              ["type", "alignChar", "leader", "position"])
SoMargins = _call("SoMargins", "Page margins in twips.", ["left", "right"])
SoBreak = _call("SoBreak", "A break: kind 1 paragraph end, 2 end of the document; "
                "flags always 0.", ["kind", "flags"])
SoSection = _call("SoSection", "The start of the document's one section (always 0).",
                  ["section"])
SoSpacing = _call("SoSpacing", "Line spacing: spacing in twips per line; kind always 3, "
                  "before and after always 0.", ["kind", "spacing", "before", "after"])

# In the order of the extension's table of routines.
CALL_TYPES = (SoChar, SoSpecial, SoAttr, SoPitch, SoAlign, SoIndents, SoTabsBegin,
              SoTabsEnd, SoTab, SoMargins, SoBreak, SoSection, SoSpacing)
