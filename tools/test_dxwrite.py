#!/usr/bin/env python3
"""Tests of the DX document writer: the exact bytes it writes, and that what
it writes reads back through the framing of each generation as the
document's reader takes it apart."""

import io
import re
import os
import random
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import dxwrite as dw  # noqa: E402

SAMPLES = os.path.join(os.path.dirname(HERE), "samples")


# ---------------------------------------------------------------------------
# The reader's side of the framing, written from the format, not from the
# writer: these are what the tests hold the writer's output against.
# ---------------------------------------------------------------------------

def records_30(body):
    """Walk a generation-3.0 body strictly: every record has a length of 1
    to 32768 and its content lies inside the body. Returns the content."""
    out = bytearray()
    pos = 0
    while pos < len(body):
        if pos + 2 > len(body):
            raise AssertionError("length cut off at %d" % pos)
        n = body[pos] | body[pos + 1] << 8
        if not 1 <= n <= 32768:
            raise AssertionError("record length %d at %d" % (n, pos))
        if pos + 2 + n > len(body):
            raise AssertionError("record at %d runs past the end" % pos)
        out += body[pos + 2:pos + 2 + n]
        pos += 2 + n
    return bytes(out)


def lines_31(body):
    """Read a generation-3.1 body byte by byte as the reader does (a CR and
    the byte after it are dropped, one pair per byte taken) and insist that
    every dropped pair is a whole CR LF line end. Returns the content."""
    out = bytearray()
    i = 0
    n = len(body)
    while i < n:
        b = body[i]
        i += 1
        if b == 0x0D:
            if i >= n or body[i] != 0x0A:
                raise AssertionError("CR at %d is not a line end" % (i - 1))
            i += 1
            if i >= n:
                break
            b = body[i]
            i += 1
        out.append(b)
    return bytes(out)


def read_ruler_number(digits):
    """A ruler number as the reader builds it: number * 16 + (byte - 48),
    kept to 16 bits in two's complement."""
    n = 0
    for b in digits:
        n = (n * 16 + (b - 48)) & 0xFFFF
    return n - 0x10000 if n & 0x8000 else n


def content(src):
    return bytes(dw.compile_source(src).content)


class HeaderTest(unittest.TestCase):
    def test_generation_marks(self):
        for gen, mark in ((30, 0x74), (31, 0x54)):
            h = dw.header(gen)
            self.assertEqual(len(h), 118)
            self.assertEqual(h[0], mark)
            self.assertEqual(h[1:], bytes(117))
        self.assertEqual(dw.header(31, mark=0x00)[0], 0x00)
        self.assertEqual(dw.header(31, mark=0xFF)[0], 0xFF)
        with self.assertRaises(ValueError):
            dw.header(31, mark=0x74)    # "t" would read as generation 3.0
        with self.assertRaises(ValueError):
            dw.header(30, mark=0x54)

    def test_header_kinds(self):
        # The 117 bytes the reader never reads, as writing programs left them.
        classes = {"zeros": lambda b: b == 0, "spaces": lambda b: b == 0x20,
                   "fields": lambda b: 0x20 <= b < 0x7F, "printable": lambda b: 0x20 <= b < 0x7F,
                   "binary": lambda b: True}
        for kind in dw.HEADER_KINDS:
            for gen in (30, 31):
                h = dw.header(gen, kind=kind, seed=3)
                self.assertEqual((len(h), h[0]), (118, 0x74 if gen == 30 else 0x54), kind)
                self.assertTrue(all(classes[kind](b) for b in h[1:]), kind)
        self.assertEqual(set(dw.header(31, kind="spaces")[1:]), {0x20})
        self.assertIn(b"-", dw.header(30, kind="fields"))           # a date among the fields
        self.assertGreater(len(set(dw.header(30, kind="binary", seed=1))), 60)
        self.assertEqual(dw.header(30, kind="binary", seed=1), dw.header(30, kind="binary", seed=1))
        self.assertNotEqual(dw.header(30, kind="printable", seed=1),
                            dw.header(30, kind="printable", seed=2))
        with self.assertRaises(ValueError):
            dw.header(30, kind="pictures")

    def test_header_kind_leaves_the_body_alone(self):
        src = "[ruler left=5]\nSome text\n[end]\n"
        plain = dw.write_document(src, gen=31)
        for kind in dw.HEADER_KINDS:
            doc = dw.write_document(src, gen=31, header_kind=kind, header_seed=4)
            self.assertEqual(doc[118:], plain[118:], kind)
            self.assertEqual(doc[:118], dw.header(31, kind=kind, seed=4), kind)
            gen = dw.generate("typical", 3000, seed=4, gen=30, header_kind=kind)
            self.assertEqual(gen[118:], dw.generate("typical", 3000, seed=4, gen=30)[118:], kind)
            self.assertEqual(gen[:118], dw.header(30, kind=kind, seed=4), kind)

    def test_empty_document_is_the_header_alone(self):
        for gen in (30, 31):
            self.assertEqual(dw.write_document("", gen=gen), dw.header(gen))


class Framing30Test(unittest.TestCase):
    def test_records_split_at_the_record_size(self):
        self.assertEqual(dw.frame_30(b"ABCDE", 3),
                         bytes.fromhex("03 00 41 42 43 02 00 44 45"))
        self.assertEqual(dw.frame_30(b"A", 256), b"\x01\x00A")
        self.assertEqual(dw.frame_30(b"", 256), b"")

    def test_length_is_little_endian(self):
        body = dw.frame_30(bytes(300), 32768)
        self.assertEqual(body[:2], bytes.fromhex("2C 01"))
        body = dw.frame_30(bytes(32768), 32768)
        self.assertEqual(body[:2], bytes.fromhex("00 80"))
        with self.assertRaises(ValueError):
            dw.frame_30(b"x", 32769)
        with self.assertRaises(ValueError):
            dw.frame_30(b"x", 0)

    def test_break_ends_a_record_and_frame_bytes_bypass_it(self):
        b = dw.compile_source("ab[break]cd[frame 00 00]e\\")
        self.assertEqual(dw.frame_30(b, 256),
                         b"\x02\x00ab\x02\x00cd\x00\x00\x01\x00e")
        # A break at a record boundary or at the start makes no empty record.
        b = dw.compile_source("[break]ab[break][break]\\")
        self.assertEqual(dw.frame_30(b, 2), b"\x02\x00ab")

    def test_any_content_reads_back(self):
        rng = random.Random(30)
        for _ in range(200):
            data = bytes(rng.randrange(256) for _ in range(rng.randrange(0, 300)))
            size = rng.choice((1, 2, 3, 7, 64, 256, 32768))
            self.assertEqual(records_30(dw.frame_30(data, size)), data)


class Framing31Test(unittest.TestCase):
    def test_line_ends(self):
        self.assertEqual(dw.frame_31(b"ABCDEFG", 3), b"ABC\r\nDEF\r\nG")
        self.assertEqual(dw.frame_31(b"ABCDEF", 3), b"ABC\r\nDEF")
        self.assertEqual(dw.frame_31(b"ABCDEFG", 0), b"ABCDEFG")
        self.assertEqual(dw.write_document("Hi\nyou\n", gen=31)[118:],
                         b"Hi|J\r\nyou|J\r\n")

    def test_content_cr_follows_a_line_end(self):
        # The byte after a dropped pair always comes through, so a line end
        # in front of a CR lets the CR through as content.
        cases = [
            (b"A\rB", b"A\r\n\rB"),
            (b"\rA", b"\r\n\rA"),
            (b"A\r", b"A\r\n\r"),
            (b"\r\r", b"\r\n\r\r\n\r"),
            (b"|\r\nJ", b"|\r\n\r\nJ"),
        ]
        for data, framed in cases:
            with self.subTest(data=data):
                self.assertEqual(dw.frame_31(data, 0), framed)
                self.assertEqual(lines_31(framed), data)

    def test_one_line_end_serves_a_break_and_a_cr(self):
        b = dw.Body(b"ab\rc")
        b.events.append((2, "break", b""))
        self.assertEqual(dw.frame_31(b, 0), b"ab\r\n\rc")
        # A full line right before a CR: still a single line end.
        self.assertEqual(dw.frame_31(b"ab\rc", 2), b"ab\r\n\rc")

    def test_frame_bytes_go_in_verbatim(self):
        b = dw.compile_source("ab[frame 0D]c\\")
        self.assertEqual(dw.frame_31(b, 0), b"ab\rc")

    def test_any_content_reads_back(self):
        rng = random.Random(31)
        alphabet = b"\r\r\n\nA|J{"
        for _ in range(500):
            data = bytes(rng.choice(alphabet) for _ in range(rng.randrange(0, 60)))
            b = dw.Body(data)
            for p in sorted(rng.sample(range(len(data) + 1), min(len(data) + 1, 4))):
                b.events.append((p, rng.choice(("soft", "break")), b""))
            length = rng.choice((0, 1, 2, 3, 5, 80))
            with self.subTest(data=data, length=length):
                self.assertEqual(lines_31(dw.frame_31(b, length)), data)


class RulerTest(unittest.TestCase):
    def test_numbers(self):
        for n, digits in ((0, b"0"), (9, b"9"), (10, b":"), (15, b"?"),
                          (16, b"10"), (79, b"4?"), (255, b"??"),
                          (256, b"100"), (-1, b"????"), (-3, b"???=")):
            with self.subTest(n=n):
                self.assertEqual(dw.ruler_number(n), digits)
        for n in list(range(-300, 300)) + [32767, -32768, 4096, 11376 // 144]:
            self.assertEqual(read_ruler_number(dw.ruler_number(n)), n)
        with self.assertRaises(ValueError):
            dw.ruler_number(-32769)

    def test_ruler_directive(self):
        cases = [
            ("[ruler left=5 right=79 align=left tabs=16]", b"|N5D4?E10CO"),
            ("[ruler]", b"|NO"),
            ("[ruler spacing=double]", b"|N0FO"),
            ("[ruler left=3 spacing=1.5]", b"|N3KO"),
            ("[ruler left=2 spacing=half]", b"|N2MO"),
            ("[ruler right=70 align=justify]", b"|N46GO"),
            ("[ruler align=justify]", b"|N4?GO"),
            ("[ruler align=centre right=78]", b"|N27JO"),
            ("[ruler align=center]", b"|N27JO"),
            ("[ruler tabs=8,R40,D60,L3]", b"|N8C28B3<A3CO"),
            ("[ruler left=5 hang=8]", b"|N5D8HO"),
            ("[ruler first=3]", b"|N3IO"),
            ("[ruler first=-2]", b"|N???>IO"),
            # Items in the order written; a pair's item where its first key is.
            ("[ruler tabs=8 right=60 left=3 spacing=double]", b"|N8C3<E3FO"),
            ("[ruler fill left=5]", b"|@\x00N5DO"),
            ("[ruler-raw 5C@7C]", b"|N5C@7CO"),
            ("[ruler-raw 1@\\x002C]", b"|N1@\x002CO"),
        ]
        for src, out in cases:
            with self.subTest(src=src):
                self.assertEqual(content(src), out)

    def test_bad_rulers(self):
        for src in ("[ruler align=centre right=79]", "[ruler spacing=triple]",
                    "[ruler align=middle]", "[ruler tabs=X5]", "[ruler width=5]",
                    "[ruler left=1 left=2]"):
            with self.subTest(src=src):
                with self.assertRaises(dw.SourceError):
                    dw.compile_source(src)


class DirectiveTest(unittest.TestCase):
    def test_directive_bytes(self):
        cases = [
            ("[p]", b"|J"), ("[p fill]", b"|@\x00J"), ("[p crlf]", b"|\r\nJ"),
            ("[tab]", b"|I"), ("[tab fill]", b"|@\x00I"),
            ("[b]", b"{#"), ("[/b]", b'{"'), ("[a2]", b"{#"),
            ("[u]", b"{%"), ("[/u]", b"{$"), ("[a4 fill]", b"{@\x00%"),
            ("[a11]", b"{)"), ("[/a11]", b"{("),
            ("[a10]", b"{+"), ("[/a10]", b"{*"),
            ("[m39]", b"{'"), ("[/m39]", b"{&"),
            ("[mode 33]", b"{!"), ("[mode 0x2c]", b"{,"),
            ("[centre]", b"{+|J"), ("[/centre]", b"{*"),
            ("[hidden]", b"|H #3|M"), ("[/hidden]", b"|H $3|M"),
            ("[special 4]", b"|L"), ("[special 6]", b"|H  M"),
            ("[set2 d]", b"|H 2dM"), ("[set3 |;]", b"|H 3|;M"),
            ("[set4 @\\x00j]", b"|H 4@\x00jM"), ("[set2]", b"|H 2M"),
            ("[fn !abc]", b"|H !abcM"), ("[ctl K]", b"|K"),
            ("[hpitch 12]", b"{)|L{(horizontal_pitch 12|L{("),
            ("[vpitch 6]", b"{)|L{(vertical_pitch 6|L{("),
            ("[justify on]", b"{)|L{(justify_on|L{("),
            ("[justify off]", b"{)|L{(justify_off|L{("),
            ("[keyword page_length 66]", b"{)|L{(page_length 66|L{("),
            ("[end]", b"\xff\xff"),
            ("[raw 7C 4B ff]", b"|K\xff"),
            ("[b][tab] [/b]", b"{#|I{\""),     # spaces between directives drop
        ]
        for src, out in cases:
            with self.subTest(src=src):
                self.assertEqual(content(src), out)

    def test_keyword_letters_stand_where_the_reader_tests_them(self):
        # Places count from the "{" after the opening "|L"; the reader
        # lowers capitals before testing.
        tests = {
            "[hpitch 12]": {2: "h", 3: "o", 4: "r", 12: "_", 13: "p"},
            "[vpitch 6]": {2: "v", 3: "e", 4: "r", 10: "_", 11: "p"},
            "[justify on]": {2: "j", 3: "u", 4: "s", 9: "_", 10: "o", 11: "n"},
        }
        for src, places in tests.items():
            word = content(src)[len(b"{)|L"):]
            for place, letter in places.items():
                self.assertEqual(chr(word[place]), letter, (src, place))

    def test_characters_by_name(self):
        cases = [("ä", b"|H 2dM"), ("£", b"|H 2#M"), ("ü", b"|H 2|<M"),
                 ("≤", b"|H 3<M"), ("≥", b"|H 3>M"), ("←", b"|H 2'M"), ("↑", b"|H 3|<M"),
                 ("─", b"|H 4qM"), ("┘", b"|H 4jM")]
        for ch, out in cases:
            with self.subTest(ch=ch):
                self.assertEqual(content("[char %s]" % ch), out)
                self.assertEqual(content("x%s\\" % ch), b"x" + out)

    def test_every_mapped_character_round_trips_through_the_maps(self):
        # Look each escape up as the reader does and get the character back.
        for ch, (charset, body) in dw.CHAR_TABLE.items():
            if body[0] == 0x7C:
                code = dw.BAR_MAP[charset][body[1] - 0x3B]
            else:
                first, cmap = dw.SET_MAPS[charset]
                code = cmap[body[0] - first]
            self.assertNotIn(code, (0, 0x7E))
            self.assertEqual(dw._cp437_char(code), ch)

    def test_refused_input(self):
        for src in ("a{b", "a|b", "a\tb", "a\x01b", "€", "[nonsense]", "[/p]",
                    "[set2 dM]", "[set5 a]", "[p bold]", "[b crlf]", "[raw zz]",
                    "[justify maybe]", "[special 5]", "a[b", "[ctl KL]"):
            with self.subTest(src=src):
                with self.assertRaises(dw.SourceError):
                    dw.compile_source(src)

    def test_error_names_the_line(self):
        with self.assertRaises(dw.SourceError) as cm:
            dw.compile_source("fine\n# comment\nbad { here\n")
        self.assertEqual(cm.exception.line, 3)


class LineRulesTest(unittest.TestCase):
    def test_lines(self):
        cases = [
            ("Hi\nyou\n", b"Hi|Jyou|J"),
            ("Hi\n\nyou", b"Hi|J|Jyou|J"),          # empty line: empty paragraph
            ("one \\\ntwo\n", b"one two|J"),        # backslash joins lines
            ("# note\nHi\n", b"Hi|J"),
            ("[ruler]\nHi\n", b"|NOHi|J"),          # directives alone: no end
            ("  [b]  \nx\n", b"{#x|J"),
            ("[b]Hi[/b]\n", b'{#Hi{"|J'),
            ("a [[1] b\n", b"a [1] b|J"),
            ("Hi\r\nyou\r\n", b"Hi|Jyou|J"),
        ]
        for src, out in cases:
            with self.subTest(src=src):
                self.assertEqual(content(src), out)

    def test_paragraph_ends_are_line_ends_in_31(self):
        doc = dw.write_document("[b]one[/b]\ntwo [p]three\\", gen=31, line_length=0)
        self.assertEqual(doc[118:], b'{#one{"|J\r\ntwo |J\r\nthree')


class GenerateTest(unittest.TestCase):
    def check(self, data, gen):
        self.assertEqual(data[0], 0x74 if gen == 30 else 0x54)
        self.assertEqual(data[1:118], bytes(117))
        body = data[118:]
        return records_30(body) if gen == 30 else lines_31(body)

    def test_size_and_framing(self):
        sizes = (118, 121, 122, 123, 1000, 4096, 70001)
        for kind in dw.KINDS:
            for gen in (30, 31):
                for record_size in ((1, 2, 7, 256, 32768) if gen == 30 else (80,)):
                    for size in sizes:
                        with self.subTest(kind=kind, gen=gen, rs=record_size, size=size):
                            data = dw.generate(kind, size, seed=size, gen=gen,
                                               record_size=record_size)
                            self.assertEqual(len(data), size)
                            self.check(data, gen)

    def test_record_size_bounds_records(self):
        data = dw.generate("typical", 20000, seed=3, gen=30, record_size=100)
        body, pos, lengths = data[118:], 0, []
        while pos < len(body):
            n = body[pos] | body[pos + 1] << 8
            lengths.append(n)
            pos += 2 + n
        self.assertTrue(all(1 <= n <= 100 for n in lengths))
        self.assertEqual(lengths[:-2], [100] * (len(lengths) - 2))

    def test_one_megabyte_through_a_file(self):
        for gen in (30, 31):
            f = io.BytesIO()
            dw.generate("control", 1 << 20, seed=5, gen=gen, out=f, chunk=1 << 16)
            self.assertEqual(len(f.getvalue()), 1 << 20)
            self.check(f.getvalue(), gen)

    def test_seed_decides(self):
        a = dw.generate("typical", 5000, seed=1)
        self.assertEqual(a, dw.generate("typical", 5000, seed=1))
        self.assertNotEqual(a, dw.generate("typical", 5000, seed=2))

    def test_kinds_hold_what_they_promise(self):
        plain = self.check(dw.generate("plain", 20000, seed=1), 30)
        self.assertNotIn(b"|", plain.replace(b"|J", b""))   # paragraph ends alone
        self.assertNotIn(b"{", plain)
        self.assertTrue(all(0x20 <= b < 0x7F for b in plain))
        typical = self.check(dw.generate("typical", 20000, seed=1, gen=31), 31)
        self.assertTrue(typical.startswith(b"|N"))
        for seq in (b"|I", b"|J", b"{#", b'{"'):
            self.assertIn(seq, typical)
        control = self.check(dw.generate("control", 1 << 16, seed=1, gen=31), 31)
        for seq in (b"|N", b"@\x00", b"{#", b"{%", b"{)", b"{+", b"{'", b"{&",
                    b"|I", b"|H 2", b"|H 3", b"|H 4", b"|H 2|", b"|H 4@\x00",
                    b"|H  M", b"|H #3|M", b"|H $3|M", b"horizontal_pitch",
                    b"vertical_pitch", b"JUSTIFY_", b"{+|J", b"|L", b"|@\x00J",
                    b"|\r\nJ", b"{@\x00%", b"\xff"):
            self.assertIn(seq, control, seq)
        self.assertNotIn(b"\xff\xff", control)

    def test_too_small(self):
        with self.assertRaises(ValueError):
            dw.generate("plain", 117)
        with self.assertRaises(ValueError):
            dw.generate("plain", 119, gen=30)   # one body byte cannot be a record


class CommandLineTest(unittest.TestCase):
    def run_tool(self, *args, stdin=None):
        return subprocess.run([sys.executable, os.path.join(HERE, "dxwrite.py"), *args],
                              input=stdin, capture_output=True)

    def test_source_and_generate(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "a.dxt")
            out = os.path.join(tmp, "a.dx")
            with open(src, "w", encoding="utf-8") as f:
                f.write("[ruler left=5]\nABCDEFGH\n")
            r = self.run_tool("--gen", "30", "--record-size", "4", src, "-o", out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                self.assertEqual(f.read()[118:],
                                 b"\x04\x00|N5D\x04\x00OABC\x04\x00DEFG\x03\x00H|J")
            r = self.run_tool("--gen", "31", "--line-length", "5", src, "-o", out)
            with open(out, "rb") as f:
                self.assertEqual(f.read(), b"T" + bytes(117) +
                                 b"|N5DO\r\nABCDE\r\nFGH|J\r\n")
            r = self.run_tool("--generate", "control", "--size", "64K", "--seed", "9",
                              "--gen", "31", "-o", out)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(os.path.getsize(out), 65536)

    def test_header_choice(self):
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "a.dx")
            r = self.run_tool("--header", "spaces", "-", "-o", out, stdin=b"Hi\n")
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                self.assertEqual(f.read()[:118], b"t" + b" " * 117)
            r = self.run_tool("--generate", "plain", "--size", "4K", "--header", "binary",
                              "--gen", "31", "-o", out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                self.assertEqual(f.read()[:118], dw.header(31, kind="binary", seed=0))

    def test_errors_exit_nonzero(self):
        r = self.run_tool("-", "-o", "-", stdin=b"ok\nbad { byte\n")
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"line 2", r.stderr)
        self.assertEqual(r.stdout, b"")


class SamplesTest(unittest.TestCase):
    """The committed samples are what their descriptions make today."""

    def test_samples_are_current(self):
        names = sorted(n[:-4] for n in os.listdir(SAMPLES) if n.endswith(".dxt"))
        self.assertIn("letter", names)
        self.assertIn("features", names)
        for name in names:
            with open(os.path.join(SAMPLES, name + ".dxt"), encoding="utf-8") as f:
                text = f.read()
            for gen in (30, 31):
                with self.subTest(name=name, gen=gen):
                    with open(os.path.join(SAMPLES, "%s-%d.dx" % (name, gen)), "rb") as f:
                        self.assertEqual(f.read(), dw.write_document(text, gen=gen),
                                         "run samples/regen.sh")

    def test_features_cover_every_sequence_kind(self):
        with open(os.path.join(SAMPLES, "features.dxt"), encoding="utf-8") as f:
            body = content(f.read())
        rulers = b" ".join(re.findall(rb"\|(?:@\x00)?N([^O]*)O", body))
        for letter in b"ABCDEFGHIJKM@":
            self.assertRegex(rulers, rb"[0-9:;<=>?]" + bytes([letter]), chr(letter))
        for seq in (b'{#', b'{"', b"{%", b"{$", b"{)", b"{(", b"{+", b"{*",
                    b"{'", b"{&", b"|I", b"|J", b"|H 2", b"|H 3", b"|H 4",
                    b"|H 2|", b"|H 4@\x00", b"|H #3|M", b"|H $3|M", b"|H  M",
                    b"|L", b"horizontal_pitch", b"vertical_pitch", b"justify_on",
                    b"{+|J", b"|@\x00J", b"|\r\nJ", b"{@\x00", b"@\x00", b"\xff\xff"):
            self.assertIn(seq, body, seq)


if __name__ == "__main__":
    unittest.main()
