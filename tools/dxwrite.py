#!/usr/bin/env python3
"""Write DEC DX documents of both generations from a readable description.

A description (a ``.dxt`` file) is line-oriented text. Plain text is
document text; directives in square brackets produce the control sequences:
``[p]`` a paragraph end, ``[tab]`` a tab, ``[ruler left=5 right=79 tabs=16]``
a ruler record, ``[b]``...``[/b]`` attribute 2, and so on (samples/README.md
has the whole list). Every text line ends with a paragraph end, unless it
ends in a backslash or holds directives only.

The writer keeps two things apart:

* the content: the bytes that the document's reader hands on after removing
  the framing (text, mode escapes, lettered controls, rulers);
* the framing of the body: length-prefixed records for generation 3.0, lines
  ending in CR LF for generation 3.1.

Every document starts with a header of 118 bytes, whose first byte marks the
generation ("t" for 3.0 and below, anything else for 3.1). The reader never
reads the other 117, so writing programs left anything there; ``--header``
chooses: zeros (the default), spaces, fixed printable fields, random
printable or random binary bytes.

Used as a module: ``compile_source`` turns a description into content,
``frame_30``/``frame_31`` frame it, ``document`` does both and prepends the
header, ``ruler`` encodes a ruler record, and ``generate`` writes synthetic
documents for benchmarks and fuzz corpora.

Command line:
  dxwrite.py [--gen 30|31] [--record-size N] [--line-length N]
             [--header zeros|spaces|fields|printable|binary [--header-seed N]] SOURCE -o OUT
  dxwrite.py --generate plain|typical|control --size BYTES --seed N -o OUT
"""

import argparse
import random
import re
import sys

# ---------------------------------------------------------------------------
# Header and framing constants
# ---------------------------------------------------------------------------

HEADER_SIZE = 118        # the body starts at this offset in both generations
MARK_30 = 0x74           # "t": generation 3.0 and below
MARK_31 = 0x54           # "T": any byte but "t" means generation 3.1
LINE_END = b"\r\n"       # generation 3.1: the reader drops a CR and the byte after it
MAX_RECORD = 32768       # a longer record length reads as negative and is misread

DEFAULT_RECORD_SIZE = 256
DEFAULT_LINE_LENGTH = 80

# ---------------------------------------------------------------------------
# Control sequences
# ---------------------------------------------------------------------------

PARA_END = b"|J"
TAB = b"|I"
BAR_L = b"|L"            # special character 4 outside keyword commands
SPECIAL_6 = b"|H  M"     # function sequence of type space
HIDDEN_OPEN = b"|H #3|M"
HIDDEN_CLOSE = b"|H $3|M"
END_MARKER = b"\xff\xff"
FILL = b"@\x00"          # filler pair after a lead byte
CRLF_FILL = b"\r\n"      # the other filler pair, after "|" only

# Directives that open and close: name -> (opening bytes, closing bytes).
# The mode escape codes 34..43 pair up as off (even) and on (odd).
PAIRS = {
    "a2": (b"{#", b'{"'),     # attribute 2, codes 35 / 34
    "a4": (b"{%", b"{$"),     # attribute 4, codes 37 / 36
    "m39": (b"{'", b"{&"),    # mode 39, codes 39 / 38
    "a11": (b"{)", b"{("),    # attribute 11, codes 41 / 40
    "a10": (b"{+", b"{*"),    # attribute 10, codes 43 / 42
    # Code 43 right before "|J" sets alignment 3 (centred) to the end of
    # the paragraph and eats the "|J"; the code 42 after it is swallowed.
    "centre": (b"{+|J", b"{*"),
    "hidden": (HIDDEN_OPEN, HIDDEN_CLOSE),
}
PAIR_ALIASES = {"b": "a2", "u": "a4", "center": "centre"}

# A keyword command: mode 41 right before "|L" announces it, the word and
# its number stand between two "|L", and code 40 follows.
KEYWORD_OPEN = b"{)|L{("
KEYWORD_CLOSE = b"|L{("

# ---------------------------------------------------------------------------
# Ruler
# ---------------------------------------------------------------------------

# The left indent goes with the line spacing in one letter, the right edge
# with the alignment. Numbers count ruler columns of a tenth of an inch,
# except after "J", which counts pairs of columns.
SPACING_LETTERS = {"single": b"D", "double": b"F", "1.5": b"K", "half": b"M"}
SPACING_ALIASES = {"one-and-a-half": "1.5", "1": "single", "2": "double",
                   "0.5": "half"}
ALIGN_LETTERS = {"left": b"E", "justify": b"G", "centre": b"J"}
ALIGN_ALIASES = {"center": "centre", "justified": "justify"}
TAB_LETTERS = {"L": b"C", "R": b"B", "D": b"A"}   # stop types 1, 2, 4
RULER_END = b"O"


def ruler_number(n):
    """Encode a ruler number: base 16, digits "0".."9" then ":".."?".

    The reader keeps the number in 16 bits, so a negative number is written
    as the four digits of its two's complement.
    """
    if not -0x8000 <= n <= 0xFFFF:
        raise ValueError("ruler number %d does not fit in 16 bits" % n)
    if n < 0:
        n &= 0xFFFF
    digits = bytearray()
    while True:
        digits.append(0x30 + (n & 15))
        n >>= 4
        if n == 0:
            break
    return bytes(reversed(digits))


def _canon(value, table, aliases, what):
    key = str(value).lower()
    key = aliases.get(key, key)
    if key not in table:
        raise ValueError("unknown %s %r (one of %s)" % (what, value, ", ".join(table)))
    return key


def ruler_items(fields):
    """Encode ruler items from (key, value) pairs, in the order given.

    Keys: left, spacing, right, align, first, hang, tabs. "left" and
    "spacing" make one item (at the place of the first of them), so do
    "right" and "align". "tabs" is a list of (type, column) with type "L",
    "R" or "D", or a string such as "8,R40,D60".
    """
    out = bytearray()
    fields = list(fields)
    keys = [k for k, _ in fields]
    for k in keys:
        if keys.count(k) > 1:
            raise ValueError("ruler key %r given twice" % k)
    values = dict(fields)
    left_done = right_done = False
    for key, value in fields:
        if key in ("left", "spacing"):
            if left_done:
                continue
            left_done = True
            spacing = _canon(values.get("spacing", "single"), SPACING_LETTERS,
                             SPACING_ALIASES, "spacing")
            out += ruler_number(int(values.get("left", 0))) + SPACING_LETTERS[spacing]
        elif key in ("right", "align"):
            if right_done:
                continue
            right_done = True
            align = _canon(values.get("align", "left"), ALIGN_LETTERS,
                           ALIGN_ALIASES, "alignment")
            if align == "centre":
                right = int(values.get("right", 78))
                if right % 2:
                    raise ValueError("a centred ruler counts its right edge in pairs "
                                     "of columns: give an even column, not %d" % right)
                out += ruler_number(right // 2) + b"J"
            else:
                out += ruler_number(int(values.get("right", 79))) + ALIGN_LETTERS[align]
        elif key == "first":
            out += ruler_number(int(value)) + b"I"
        elif key == "hang":
            out += ruler_number(int(value)) + b"H"
        elif key == "tabs":
            for kind, column in parse_tabs(value):
                out += ruler_number(column) + TAB_LETTERS[kind]
        else:
            raise ValueError("unknown ruler key %r" % key)
    return bytes(out)


def parse_tabs(value):
    """"8,R40,D60" -> [("L", 8), ("R", 40), ("D", 60)]; lists pass through."""
    if not isinstance(value, str):
        return [(k.upper(), int(c)) for k, c in value]
    stops = []
    for item in filter(None, value.split(",")):
        m = re.fullmatch(r"([LlRrDd]?)(-?\d+)", item.strip())
        if not m:
            raise ValueError("tab stop %r: write a column, optionally after "
                             "L (left), R (right) or D (decimal)" % item)
        stops.append(((m.group(1) or "L").upper(), int(m.group(2))))
    return stops


def ruler(**fields):
    """A whole ruler record, "|N" items "O", e.g. ruler(left=5, right=79)."""
    return b"|N" + ruler_items(fields.items()) + RULER_END

# ---------------------------------------------------------------------------
# Character sets 2, 3 and 4: the maps of the reader, source byte -> code
# page 437 code (0: no character). Laid out as rows of 16 source bytes.
# ---------------------------------------------------------------------------

SET2_MAP = bytes.fromhex(  # source bytes 0x20..0x7F
    "00 AD 9B 9C 00 9D 00 1B 00 00 A6 AE 00 00 00 00"
    "F8 F1 FD 00 00 E6 14 FA 00 00 A7 AF AC AB 00 A8"
    "00 00 00 00 8E 8F 92 80 00 90 00 00 00 00 00 00"
    "00 A5 00 00 00 00 99 00 00 00 00 00 9A 00 00 00"
    "85 A0 83 00 84 86 91 87 8A 82 88 89 8D A1 8C 8B"
    "00 A4 95 A2 93 00 94 00 00 97 A3 00 00 00 00 00")
SET3_MAP = bytes.fromhex(  # source bytes 0x20..0x7F
    "00 00 00 00 F4 F5 B3 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00 00 00 00 00 00 00 F3 00 F2 00"
    "00 E0 00 F6 00 00 00 E2 7E F7 E9 00 00 00 00 F0"
    "00 00 00 E4 00 00 FB EA 00 00 00 00 00 EF 00 00"
    "AA 00 E1 00 EB 00 ED 00 00 00 E9 00 00 00 00 00"
    "E3 00 00 E5 E7 00 9F 00 00 00 00 00 00 00 00 00")
SET4_MAP = bytes.fromhex(  # source bytes 0x60..0x7F
    "04 16 00 00 00 00 F8 F1 00 00 D9 BF DA C0 C5 00"
    "00 C4 00 00 C3 B4 C1 C2 B3 00 00 00 00 00 00 00")
BAR_MAP = {  # "|" and one of ";" "<" "=" ">": source bytes 0x7B..0x7E
    2: bytes.fromhex("96 81 98 00"),
    3: bytes.fromhex("1B 18 1A 19"),
    4: bytes.fromhex("00 00 00 00"),
}
SET_MAPS = {2: (0x20, SET2_MAP), 3: (0x20, SET3_MAP), 4: (0x60, SET4_MAP)}
UNDELIVERED = 0x7E       # the function sequence does not deliver this code

# Code page 437 draws pictures for some control codes; Python's codec maps
# them to controls, so the ones that the maps above produce are named here.
CP437_LOW_GLYPHS = {0x04: "\u2666", 0x14: "\u00b6", 0x16: "\u25ac",
                    0x18: "\u2191", 0x19: "\u2193", 0x1A: "\u2192",
                    0x1B: "\u2190"}


def charset_sequence(charset, body):
    """The function sequence for a character of set 2, 3 or 4: "|H 2" body "M"."""
    if charset not in SET_MAPS:
        raise ValueError("character sets are 2, 3 and 4, not %r" % charset)
    if b"M" in body:
        raise ValueError("the character escape ends at its first M; %r holds one" % body)
    return b"|H " + bytes([0x30 + charset]) + body + b"M"


def _cp437_char(code):
    if code in CP437_LOW_GLYPHS:
        return CP437_LOW_GLYPHS[code]
    return bytes([code]).decode("cp437")


def _build_char_table():
    table = {}
    for charset in (2, 3, 4):
        first, cmap = SET_MAPS[charset]
        for i, code in enumerate(cmap):
            source = first + i
            # "M" ends the escape, "|" and "@" would start the bar and filler
            # forms; none of them maps to a character anyway.
            if code and code != UNDELIVERED and source not in (0x4D, 0x7C, 0x40):
                table.setdefault(_cp437_char(code), (charset, bytes([source])))
    for charset in (2, 3, 4):
        for i, code in enumerate(BAR_MAP[charset]):
            if code:
                table.setdefault(_cp437_char(code), (charset, b"|" + bytes([0x3B + i])))
    return table


CHAR_TABLE = _build_char_table()  # character -> (set, escape body)


def char_sequence(ch):
    """The character-set escape that makes the reader deliver ``ch``."""
    try:
        charset, body = CHAR_TABLE[ch]
    except KeyError:
        raise ValueError("no DX character set holds %r (U+%04X)" % (ch, ord(ch))) from None
    return charset_sequence(charset, body)

# ---------------------------------------------------------------------------
# Content and its framing points
# ---------------------------------------------------------------------------


class Body:
    """Content bytes plus the places where the framing is asked to do
    something: ``events`` holds (offset, kind, data) in offset order, kind
    "soft" (a line end is welcome here: generation 3.1), "break" (end the
    record or line here, both generations), or "frame" (body bytes that
    bypass the framing, for damaged documents)."""

    def __init__(self, content=b""):
        self.content = bytearray(content)
        self.events = []

    def add(self, data):
        self.content += data

    def mark(self, kind, data=b""):
        self.events.append((len(self.content), kind, bytes(data)))


def frame_30(body, record_size=DEFAULT_RECORD_SIZE):
    """Generation 3.0 body: records of a 2-byte little-endian length and at
    most ``record_size`` content bytes. A record is never empty, because
    the reader takes a zero length as a record of one byte."""
    if not 1 <= record_size <= MAX_RECORD:
        raise ValueError("record size must be 1 to %d" % MAX_RECORD)
    if isinstance(body, (bytes, bytearray)):
        body = Body(body)
    content = bytes(body.content)
    out = []
    start = 0

    def records_to(end):
        nonlocal start
        while start < end:
            n = min(record_size, end - start)
            out.append(n.to_bytes(2, "little"))
            out.append(content[start:start + n])
            start += n

    for offset, kind, data in body.events:
        if kind == "soft":
            continue
        records_to(offset)
        if kind == "frame":
            out.append(data)
    records_to(len(content))
    return b"".join(out)


def frame_31(body, line_length=DEFAULT_LINE_LENGTH):
    """Generation 3.1 body: the content with CR LF line ends at the soft and
    break points and after every ``line_length`` content bytes (0: no
    limit).

    The reader drops a CR and the byte after it, but only one such pair at
    a time: the byte after a dropped pair always comes through. So a
    content CR is written as a line end followed by the CR, and two line
    ends never follow each other (the second would be read as content).
    """
    if isinstance(body, (bytes, bytearray)):
        body = Body(body)
    content = bytes(body.content)
    n = len(content)
    wants = set()                   # offsets where a line end is asked for
    frames = {}                     # offset -> raw body bytes written there
    for offset, kind, data in body.events:
        if kind == "frame":
            frames.setdefault(offset, []).append(data)
        else:
            wants.add(offset)
    points = sorted(wants.union(frames))
    out = []
    written = False                 # anything in the body yet
    after_line_end = False          # the last bytes written are a line end
    line = 0                        # content bytes on the current line
    i = 0
    k = 0                           # next entry of ``points`` to pass
    while True:
        if i in wants and written and not after_line_end:
            out.append(LINE_END)
            after_line_end, line = True, 0
        for data in frames.get(i, ()):
            if data:
                out.append(data)
                written, after_line_end = True, False
        if i == n:
            break
        full = line_length and line >= line_length
        if (content[i] == 0x0D or full) and not after_line_end:
            out.append(LINE_END)
            line = 0
        # A run of content up to the next CR, point or full line.
        while k < len(points) and points[k] <= i:
            k += 1
        stop = points[k] if k < len(points) else n
        if line_length:
            stop = min(stop, i + line_length - line)
        cr = content.find(b"\r", i + 1, stop)
        if cr != -1:
            stop = cr
        out.append(content[i:stop])
        line += stop - i
        written, after_line_end = True, False
        i = stop
    return b"".join(out)


# What writing programs leave in the 117 header bytes that the reader never
# reads: nothing, blanks, fixed fields of text, or values of any kind.
HEADER_KINDS = ("zeros", "spaces", "fields", "printable", "binary")


def _header_fields(rng):
    """Fixed printable fields as a writing program might keep them: title,
    author, dates and times, revision and page numbers, a class letter."""
    title = rng.choice(("QUARTERLY REPORT", "Minutes of the board", "Letter to suppliers",
                        "DRAFT", "Memo"))
    author = rng.choice(("J. SMITH", "A.B. Okonkwo", "pell", "ADMIN"))
    day = "%04d-%02d-%02d" % (rng.randint(1980, 1999), rng.randint(1, 12), rng.randint(1, 28))
    hour = "%02d:%02d:%02d" % (rng.randint(0, 23), rng.randint(0, 59), rng.randint(0, 59))
    fields = [title.ljust(40), author.ljust(20), day, hour, day, hour,
              "%04d" % rng.randint(0, 9999), "%05d" % rng.randint(1, 99999),
              rng.choice("ABCDX")]
    return " ".join(fields).encode("ascii")[:HEADER_SIZE - 1].ljust(HEADER_SIZE - 1, b" ")


def header_rest(kind="zeros", seed=0):
    """Bytes 1 to 117 of a header of the given kind (HEADER_KINDS); the
    random kinds take ``seed``."""
    rng = random.Random(seed)
    n = HEADER_SIZE - 1
    if kind == "zeros":
        return bytes(n)
    if kind == "spaces":
        return b" " * n
    if kind == "fields":
        return _header_fields(rng)
    if kind == "printable":
        return bytes(rng.randrange(0x20, 0x7F) for _ in range(n))
    if kind == "binary":
        return bytes(rng.randrange(256) for _ in range(n))
    raise ValueError("header kind is one of %s, not %r" % (", ".join(HEADER_KINDS), kind))


def header(gen=30, mark=None, kind="zeros", seed=0):
    """The 118-byte header: the generation mark, then 117 bytes that the
    reader never reads, of the kind given (zeros by default)."""
    if mark is None:
        mark = MARK_30 if gen == 30 else MARK_31
    if gen == 30 and mark != MARK_30 or gen == 31 and mark == MARK_30:
        raise ValueError("mark 0x%02X does not select generation %d" % (mark, gen))
    return bytes([mark]) + header_rest(kind, seed)


def document(body, gen=30, record_size=DEFAULT_RECORD_SIZE,
             line_length=DEFAULT_LINE_LENGTH, mark=None, header_kind="zeros", header_seed=0):
    """A whole document from content (bytes or a Body)."""
    if gen == 30:
        framed = frame_30(body, record_size)
    elif gen == 31:
        framed = frame_31(body, line_length)
    else:
        raise ValueError("generation is 30 or 31, not %r" % gen)
    return header(gen, mark, header_kind, header_seed) + framed

# ---------------------------------------------------------------------------
# The description language
# ---------------------------------------------------------------------------


class SourceError(ValueError):
    def __init__(self, line, message):
        super().__init__("line %d: %s" % (line, message))
        self.line = line


_ESCAPE = re.compile(rb"\\(x[0-9A-Fa-f]{2}|.)", re.S)


def unescape(text):
    """Directive arguments: \\xNN is the byte NN, \\\\ a backslash, \\] a
    bracket; other characters stand for themselves (encoded as latin-1)."""
    raw = text.encode("latin-1")

    def repl(m):
        s = m.group(1)
        if s[:1] == b"x" and len(s) == 3:
            return bytes([int(s[1:], 16)])
        return s
    return _ESCAPE.sub(repl, raw)


def _hex_bytes(rest):
    tokens = rest.replace(",", " ").split()
    try:
        return bytes(int(t, 16) for t in tokens)
    except ValueError:
        raise ValueError("write bytes as hexadecimal pairs, e.g. [raw 7C 4B]") from None


def _lead_form(seq, options):
    """Apply a filler-pair option to the lead byte of ``seq``."""
    if "fill" in options:
        return seq[:1] + FILL + seq[1:]
    if "crlf" in options:
        if seq[:1] != b"|":
            raise ValueError("only a lettered control (after '|') takes the CR LF filler")
        return seq[:1] + CRLF_FILL + seq[1:]
    return seq


def _options(rest, allowed=("fill", "crlf")):
    opts = rest.split()
    for o in opts:
        if o not in allowed:
            raise ValueError("unknown option %r (allowed: %s)" % (o, ", ".join(allowed) or "none"))
    return opts


def _keyword(word):
    return KEYWORD_OPEN + word + KEYWORD_CLOSE


def _directive(name, rest, body):
    """Append the bytes of one directive to ``body``."""
    closing = name.startswith("/")
    key = name[1:] if closing else name
    lkey = key.lower()
    lkey = PAIR_ALIASES.get(lkey, lkey)

    if lkey in PAIRS:
        seq = PAIRS[lkey][1 if closing else 0]
        body.add(_lead_form(seq, _options(rest, ("fill",))))
        return
    if closing:
        raise ValueError("[/%s] closes nothing" % key)

    if lkey in ("p", "par"):
        body.add(_lead_form(PARA_END, _options(rest)))
        body.mark("soft")
    elif lkey == "tab":
        body.add(_lead_form(TAB, _options(rest)))
    elif lkey == "ruler":
        tokens = rest.split()
        opts = [t for t in tokens if "=" not in t]
        _options(" ".join(opts))
        fields = []
        for t in tokens:
            if "=" in t:
                k, v = t.split("=", 1)
                fields.append((k.lower(), v))
        body.add(_lead_form(b"|N" + ruler_items(fields) + RULER_END, opts))
    elif lkey == "ruler-raw":
        body.add(b"|N" + unescape(rest) + RULER_END)
    elif lkey == "mode":
        code = int(rest, 0)
        if not 0 <= code <= 255:
            raise ValueError("a mode code is a byte")
        body.add(b"{" + bytes([code]))
    elif lkey == "ctl":
        letter = unescape(rest.strip()) if rest.strip() else b""
        if len(letter) != 1:
            raise ValueError("[ctl X] takes one letter")
        body.add(b"|" + letter)
    elif lkey == "special":
        code = rest.split()[0] if rest.split() else ""
        opts = _options(" ".join(rest.split()[1:]))
        if code == "4":
            body.add(_lead_form(BAR_L, opts))
        elif code == "6":
            body.add(_lead_form(SPECIAL_6, opts))
        else:
            raise ValueError("the special characters written directly are 4 and 6 "
                             "(tab: [tab]); not %r" % code)
    elif lkey in ("set2", "set3", "set4"):
        body.add(charset_sequence(int(lkey[3]), unescape(rest)))
    elif lkey == "char":
        ch = rest.strip()
        if len(ch) != 1:
            raise ValueError("[char X] takes one character")
        body.add(char_sequence(ch))
    elif lkey == "fn":
        seq = b"|H " + unescape(rest)
        if b"M" in seq[3:]:
            raise ValueError("a function sequence ends at its first M")
        body.add(seq + b"M")
    elif lkey == "hpitch":
        body.add(_keyword(b"horizontal_pitch " + str(int(rest)).encode()))
    elif lkey == "vpitch":
        body.add(_keyword(b"vertical_pitch " + str(int(rest)).encode()))
    elif lkey == "justify":
        state = rest.strip().lower()
        if state not in ("on", "off"):
            raise ValueError("[justify on] or [justify off]")
        body.add(_keyword(b"justify_" + state.encode()))
    elif lkey == "keyword":
        body.add(_keyword(unescape(rest)))
    elif lkey == "end":
        body.add(END_MARKER)
    elif lkey == "raw":
        body.add(_hex_bytes(rest))
    elif lkey == "frame":
        body.mark("frame", _hex_bytes(rest))
    elif lkey == "break":
        body.mark("break")
    else:
        raise ValueError("unknown directive [%s]" % name)


_DIRECTIVE = re.compile(r"\[(\[)|\[(/?[A-Za-z][\w.-]*)(?:[ \t]((?:\\.|[^\]\\])*))?\]")


def _text(text, body):
    """Plain text: printable ASCII goes through; other characters become
    character-set escapes; the lead bytes and control characters, which the
    reader would not deliver as text, are refused."""
    for ch in text:
        c = ord(ch)
        if ch == "{" or ch == "|":
            raise ValueError("%r starts a control sequence; write [raw %02X] for "
                             "the byte itself" % (ch, c))
        if 0x20 <= c < 0x7F:
            body.content.append(c)
        elif c < 0x20 or c == 0x7F:
            raise ValueError("control character 0x%02X in text; use [tab] for a "
                             "tab or [raw %02X]" % (c, c))
        else:
            body.add(char_sequence(ch))


def compile_source(text):
    """Turn a description into a Body. Raises SourceError with a line number."""
    body = Body()
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for number, line in enumerate(lines, 1):
        line = line.rstrip("\r")
        if line.lstrip().startswith("#"):
            continue
        joined = line.endswith("\\")
        if joined:
            line = line[:-1]
        try:
            pieces = []
            pos = 0
            for m in _DIRECTIVE.finditer(line):
                pieces.append(("text", line[pos:m.start()]))
                if m.group(1):
                    pieces.append(("bracket", "["))
                else:
                    pieces.append(("dir", (m.group(2), m.group(3) or "")))
                pos = m.end()
            pieces.append(("text", line[pos:]))
            has_dir = any(k == "dir" for k, _ in pieces)
            only_dirs = has_dir and all(k == "dir" or not v.strip() for k, v in pieces)
            for kind, value in pieces:
                if kind == "dir":
                    _directive(value[0], value[1], body)
                elif kind == "bracket":
                    body.add(b"[")
                elif not only_dirs:
                    if "[" in value:
                        raise ValueError("unclosed or malformed directive near %r; "
                                         "write [[ for a bracket" % value)
                    _text(value, body)
            if not joined and not only_dirs:
                body.add(PARA_END)
                body.mark("soft")
        except ValueError as e:
            raise SourceError(number, str(e)) from None
    return body


def write_document(text, gen=30, record_size=DEFAULT_RECORD_SIZE,
                   line_length=DEFAULT_LINE_LENGTH, mark=None, header_kind="zeros",
                   header_seed=0):
    """A whole document from a description."""
    return document(compile_source(text), gen, record_size, line_length, mark,
                    header_kind, header_seed)

# ---------------------------------------------------------------------------
# Synthetic documents
# ---------------------------------------------------------------------------

WORDS = (
    "the of and to in a is that for it as was with be by on not he this are or "
    "his from at which but have an they you were her she there been one all we "
    "their has would when if so no will can more other its about what up out "
    "them some could into time only new year two may first then do any like my "
    "now over such our man me even most made after also did many before must "
    "order invoice account delivery payment quarter report meeting schedule "
    "budget office client contract review figures summary agenda draft terms "
    "shipment warehouse balance ledger memo request approval minutes forecast"
).split()


def _words(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).encode()


def _sentence(rng):
    s = _words(rng, rng.randint(5, 14))
    return s[:1].upper() + s[1:] + rng.choice((b". ", b", ", b"; ", b"! ", b"? "))


def _random_ruler(rng, min_stops=0):
    left = rng.choice((0, 0, 5, 10))
    stops = sorted(rng.sample(range(left + 4, 78), rng.randint(min_stops, 8)))
    fields = [("left", left),
              ("spacing", rng.choice(("single", "single", "double", "1.5", "half"))),
              ("right", rng.choice((60, 70, 72, 78))),
              ("align", rng.choice(("left", "left", "justify", "centre")))]
    if rng.random() < 0.3:
        fields.append(("first", rng.randint(1, 5)))
    fields.append(("tabs", [(rng.choice("LLRD"), c) for c in stops]))
    return b"|N" + ruler_items(fields) + RULER_END


def _plain_piece(rng):
    """A paragraph of plain text: sentences and the paragraph end."""
    return b"".join(_sentence(rng) for _ in range(rng.randint(2, 8))) + PARA_END


def _typical_piece(rng):
    out = bytearray()
    if rng.random() < 0.1:
        out += _random_ruler(rng, min_stops=3)
    for _ in range(rng.randint(1, 6)):
        line = bytearray()
        for _ in range(rng.randint(1, 3)):
            words = _words(rng, rng.randint(1, 6))
            r = rng.random()
            if r < 0.15:
                line += PAIRS["a2"][0] + words + PAIRS["a2"][1]
            elif r < 0.25:
                line += PAIRS["a4"][0] + words + PAIRS["a4"][1]
            elif r < 0.28:
                line += PAIRS["a10"][0] + words + PAIRS["a10"][1]
            else:
                line += words
            line += TAB
        line += _words(rng, rng.randint(2, 10)) + PARA_END
        out += line
    return bytes(out)


def _control_piece(rng):
    """A paragraph thick with control sequences of every kind; it leaves
    the modes as it found them, so that pieces can follow in any order."""
    out = bytearray()
    w = lambda: _words(rng, rng.randint(1, 3))  # noqa: E731
    choices = [
        lambda: _random_ruler(rng, min_stops=4),
        # Filler pair, a dropped stop list ("@" and a digit), hanging indent.
        lambda: b"|N" + ruler_number(rng.randint(0, 7)) + b"D@\x00" +
        ruler_number(rng.randint(20, 30)) + b"C5C@" + ruler_number(40) + b"C" +
        ruler_number(50) + b"B" + ruler_number(60) + b"A" + ruler_number(8) +
        b"H" + ruler_number(rng.randint(60, 79)) + b"GO",
        lambda: PAIRS["a2"][0] + w() + PAIRS["a2"][1],
        lambda: PAIRS["a4"][0] + w() + PAIRS["a4"][1],
        lambda: PAIRS["a10"][0] + w() + PAIRS["a10"][1],
        lambda: PAIRS["a11"][0] + w() + PAIRS["a11"][1],
        lambda: b"{@\x00%" + w() + b"{@\x00$",
        lambda: b"{@" + w(),
        lambda: b"{z{!{,",
        lambda: TAB + w(),
        lambda: TAB + b"{#" + w() + b"{&",
        lambda: TAB + b"{'" + w() + b"{&",
        lambda: b"{'" + w() + PARA_END + w() + b"{&",
        lambda: charset_sequence(2, bytes([rng.choice(b"ad!#0=gq")])),
        lambda: charset_sequence(3, bytes([rng.choice(b"$AGS`p")])),
        lambda: charset_sequence(4, bytes([rng.choice(b"jklmqx")])),
        lambda: charset_sequence(rng.choice((2, 3)), b"|" + bytes([rng.choice(b";<=>")])),
        lambda: charset_sequence(4, b"@\x00" + bytes([rng.choice(b"jklmn")])),
        lambda: SPECIAL_6,
        lambda: b"|H !" + w() + b"M|H $xM|H 5M|H 1" + w(),
        lambda: b"|H@\x00{% !M" + w() + b"{$",
        lambda: HIDDEN_OPEN + w() + PARA_END + b"{#" + w() + HIDDEN_CLOSE,
        lambda: _keyword(b"horizontal_pitch " + str(rng.randint(1, 20)).encode()) + b"{*",
        lambda: _keyword(b"vertical_pitch " + str(rng.randint(1, 20)).encode()) + b"{*",
        lambda: _keyword(b"JUSTIFY_" + rng.choice((b"ON", b"OFF"))) + b"{*",
        lambda: PAIRS["centre"][0] + w() + PAIRS["centre"][1],
        lambda: BAR_L,
        lambda: b"|@\x00J",
        lambda: b"|\r\nJ",
        lambda: b"|@\x00I" + w(),
        lambda: b"|@x|K|M",
        lambda: b"\xff" + w(),
        lambda: bytes([rng.randint(0x80, 0xFE), 0x09, 0x7D, 0x7E]),
    ]
    # Indent tabs take the ruler's stops in turn; every ruler here has four
    # or more, so a paragraph holds at most one pair of them.
    indent_pair = len(choices)
    choices.append(lambda: b"{'" + TAB + b"  " + w() + TAB + w() + b"{&")
    used_pair = False
    for _ in range(rng.randint(4, 12)):
        pick = rng.randrange(len(choices))
        if pick == indent_pair:
            if used_pair:
                continue
            used_pair = True
        out += choices[pick]() + b" "
    out += PARA_END
    return bytes(out)


KINDS = {"plain": _plain_piece, "typical": _typical_piece, "control": _control_piece}
POOL_SIZE = 256


def _pool(kind, rng, gen, line_length):
    """Pieces ready for the body: content for 3.0, framed lines for 3.1.
    A piece never starts with a CR, so that framed pieces can be joined."""
    make = KINDS[kind]
    pieces = []
    for _ in range(POOL_SIZE):
        piece = make(rng)
        assert piece[:1] != b"\r"
        if gen == 31:
            # Lines end after paragraph ends, where a DX 3.1 editor ends them.
            b = Body(piece)
            at = piece.find(PARA_END)
            while at != -1:
                b.events.append((at + 2, "soft", b""))
                at = piece.find(PARA_END, at + 2)
            b.mark("soft")
            piece = frame_31(b, line_length)
        pieces.append(piece)
    return pieces


def _record_lengths_30(body_size, record_size):
    """Record lengths whose framed size is exactly ``body_size``: full
    records, then a tail. Returns (count of full records, tail lengths)."""
    if body_size == 0:
        return 0, []
    if body_size < 3:
        raise ValueError("a generation-3.0 body of %d bytes cannot be framed" % body_size)
    full, rest = divmod(body_size, record_size + 2)
    if rest == 0:
        return full, []
    if rest >= 3:
        return full, [rest - 2]
    # One or two bytes left over: share them with the last full record.
    full -= 1
    total = record_size + 2 + rest
    if record_size + rest - 3 >= 1 and record_size >= 2:
        return full, [record_size + rest - 3, 1]
    return full, [total - 2]


class _Filler:
    """Plain text in short paragraphs to pad a document to its exact size
    (so that even a document of padding alone has paragraph ends)."""

    def __init__(self, rng):
        self.text = b"".join(_sentence(rng) + PARA_END for _ in range(64))

    def take(self, n):
        reps = n // len(self.text) + 1
        pad = (self.text * reps)[:n]
        # A paragraph end cut in two would leave its "|" to take the next
        # byte as its letter.
        return pad[:-1] + b" " if pad.endswith(b"|") else pad


def generate(kind, size, seed=0, gen=30, record_size=DEFAULT_RECORD_SIZE,
             line_length=DEFAULT_LINE_LENGTH, out=None, chunk=1 << 22, mark=None,
             header_kind="zeros"):
    """Write a synthetic document of exactly ``size`` bytes to ``out`` (a
    binary file); without ``out`` return it as bytes.

    Kinds: "plain" (text in paragraphs), "typical" (rulers, attributes, tabs on every
    line, paragraph ends), "control" (every kind of control sequence,
    densely). The document starts with a ruler (except "plain"), is made of
    whole pieces, and is padded to its size with plain text; the same seed
    gives the same document. ``header_kind`` (HEADER_KINDS) says what
    fills the header's 117 unread bytes; its random kinds take the seed.
    """
    if kind not in KINDS:
        raise ValueError("kind is one of %s" % ", ".join(KINDS))
    if size < HEADER_SIZE:
        raise ValueError("a document holds at least its %d-byte header" % HEADER_SIZE)
    if gen not in (30, 31):
        raise ValueError("generation is 30 or 31")
    head = header(gen, mark, header_kind, seed)   # refuses a mark of the other generation
    if not 1 <= record_size <= MAX_RECORD:
        raise ValueError("record size must be 1 to %d" % MAX_RECORD)
    collect = out is None
    if collect:
        parts = []
        out_write = parts.append
    else:
        out_write = out.write
    rng = random.Random(seed)
    pool = _pool(kind, rng, gen, line_length)
    filler = _Filler(rng)
    start = []
    if kind != "plain":
        start_ruler = _random_ruler(rng, min_stops=8)
        start = [frame_31(Body(start_ruler), line_length) + LINE_END
                 if gen == 31 else start_ruler]
    body_size = size - HEADER_SIZE
    if gen == 30:
        full, tail = _record_lengths_30(body_size, record_size)
        target = body_size - 2 * (full + len(tail))
    else:
        target = body_size

    def stream():
        """Content (3.0) or framed body (3.1) of exactly ``target`` bytes."""
        left = target
        for p in start:
            if len(p) > left:
                break
            yield p
            left -= len(p)
        biggest = max(len(p) for p in pool)
        while left > biggest:
            batch = rng.choices(pool, k=max(16, min(4096, left // (biggest + 1))))
            for p in batch:
                if len(p) > left:
                    break
                yield p
                left -= len(p)
            else:
                continue
            break
        while True:
            p = rng.choice(pool)
            if len(p) > left:
                break
            yield p
            left -= len(p)
        if left:
            pad = filler.take(left)
            if gen == 31 and line_length:
                pad = _pad_lines(pad, line_length)
            yield pad

    out_write(head)
    if gen == 31:
        buf = []
        held = 0
        for p in stream():
            buf.append(p)
            held += len(p)
            if held >= chunk:
                out_write(b"".join(buf))
                buf, held = [], 0
        out_write(b"".join(buf))
    else:
        lengths = _record_plan(full, tail, record_size)
        _write_records(stream(), lengths, out_write, chunk)
    if collect:
        return b"".join(parts)
    return None


def _pad_lines(pad, line_length):
    """Put line ends into padding text, keeping its length: every line ends
    in CR LF in place of its last two bytes, and the padding never ends in
    a lone CR."""
    step = max(3, line_length)
    b = bytearray(pad)
    for i in range(step - 2, len(b) - 1, step):
        b[i:i + 2] = LINE_END
    return bytes(b)


def _record_plan(full, tail, record_size):
    return [(full, record_size)] + [(1, n) for n in tail]


def _write_records(stream, plan, write, chunk):
    """Cut the content stream into records as planned and write them in bulk."""
    pending = bytearray()
    it = iter(stream)

    def need(n):
        while len(pending) < n:
            try:
                pending.extend(next(it))
            except StopIteration:
                break

    for count, length in plan:
        prefix = length.to_bytes(2, "little")
        per_chunk = max(1, chunk // (length + 2))
        while count:
            k = min(count, per_chunk)
            need(k * length)
            data = bytes(pending[:k * length])
            del pending[:k * length]
            if len(data) != k * length:
                raise AssertionError("content ran short")
            write(b"".join([prefix + data[i:i + length]
                            for i in range(0, len(data), length)]))
            count -= k
    need(1)
    if pending:
        raise AssertionError("content left over")

# ---------------------------------------------------------------------------
# Command line
# ---------------------------------------------------------------------------


def _size(text):
    m = re.fullmatch(r"(\d+)\s*([kKmMgG]?)[bB]?", text.strip())
    if not m:
        raise argparse.ArgumentTypeError("a size is a number, optionally with K, M or G")
    return int(m.group(1)) * {"": 1, "k": 1 << 10, "m": 1 << 20, "g": 1 << 30}[m.group(2).lower()]


def main(argv=None):
    p = argparse.ArgumentParser(
        prog="dxwrite.py",
        description="Write a DX document from a description, or a synthetic one.")
    p.add_argument("source", nargs="?", help="description file (.dxt), '-' for standard input")
    p.add_argument("-o", "--output", required=True, help="document to write, '-' for standard output")
    p.add_argument("--gen", type=int, choices=(30, 31), default=30,
                   help="generation: 30 (records, default) or 31 (lines)")
    p.add_argument("--record-size", type=int, default=DEFAULT_RECORD_SIZE,
                   help="generation 3.0: most content bytes in one record (default %(default)s)")
    p.add_argument("--line-length", type=int, default=DEFAULT_LINE_LENGTH,
                   help="generation 3.1: most content bytes on one line, 0 for no limit "
                        "(default %(default)s)")
    p.add_argument("--mark", type=lambda s: int(s, 16),
                   help="generation mark, the header's first byte, in hexadecimal")
    p.add_argument("--header", choices=HEADER_KINDS, default="zeros",
                   help="what fills the header's 117 unread bytes (default %(default)s)")
    p.add_argument("--header-seed", type=int, default=0,
                   help="seed of a random header (printable, binary)")
    p.add_argument("--generate", choices=sorted(KINDS),
                   help="write a synthetic document of this kind instead")
    p.add_argument("--size", type=_size, help="with --generate: document size in bytes (K, M, G allowed)")
    p.add_argument("--seed", type=int, default=0, help="with --generate: random seed")
    a = p.parse_args(argv)
    if a.line_length < 0:
        p.error("--line-length must not be negative")

    try:
        if a.generate:
            if a.source or a.size is None:
                p.error("--generate takes --size and no SOURCE")
            if a.output == "-":
                generate(a.generate, a.size, a.seed, a.gen, a.record_size,
                         a.line_length, sys.stdout.buffer, mark=a.mark, header_kind=a.header)
            else:
                with open(a.output, "wb") as f:
                    generate(a.generate, a.size, a.seed, a.gen, a.record_size,
                             a.line_length, f, mark=a.mark, header_kind=a.header)
            return 0
        if not a.source:
            p.error("give a SOURCE description or --generate")
        if a.size is not None:
            p.error("--size goes with --generate")
        if a.source == "-":
            text = sys.stdin.read()
        else:
            with open(a.source, encoding="utf-8") as f:
                text = f.read()
        data = write_document(text, a.gen, a.record_size, a.line_length, a.mark, a.header,
                              a.header_seed)
    except ValueError as e:
        name = a.source or "dxwrite"
        print("%s: %s" % (name, e), file=sys.stderr)
        return 1
    if a.output == "-":
        sys.stdout.buffer.write(data)
    else:
        with open(a.output, "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
