#!/usr/bin/env bash
# File type registration checks, on an installed tree.
#
#   packaging/test_filetypes.sh PREFIX [DOCUMENT...]
#
# Under PREFIX: share/mime/packages/dxfilter.xml is compiled with
# update-mime-database into PREFIX/share/mime, and the type found for each
# document (by name and, copied without its extension, by content alone) must
# be application/x-dec-dx, while a PNG picture and a text file must not be;
# asked through gio when it is installed, else read from the compiled
# database (its globs and its magic) by a small check here.  Then
# share/dxfilter/dxfilter.magic must make file(1) call each document a DEC DX
# document of its generation, alone and ahead of the system's magic, and
# neither the picture nor the text file.  The documents are those given
# (default: the samples of the source tree, whose headers are zeros) and
# documents of both generations made here whose headers hold spaces, text
# or binary bytes.  TEST_WITHOUT_GIO=1 uses the small check even where gio
# is installed.
set -uo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:?usage: test_filetypes.sh PREFIX [DOCUMENT...]}
shift
docs=("$@")
((${#docs[@]})) || docs=("$src"/samples/*.dx)

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok   - $*"; }
bad() { failed=$((failed + 1)); echo "FAIL - $*"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
type=application/x-dec-dx

# A picture and a text file, made here.
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89' >"$tmp/picture.png"
head -c 200 /dev/zero >>"$tmp/picture.png"
for i in 1 2 3 4 5; do echo "A plain text file, line $i, longer than a document header."; done >"$tmp/notes.txt"
# Documents of both generations whose header (bytes 1 to 117, which
# nothing reads) is not zeros: spaces, printable text, binary bytes, as
# other programs leave them; the mark of a 3.1 document a letter, a zero
# or 0xFF.  Written byte by byte here, not by tools/dxwrite.py.
python3 - "$tmp" <<'PY'
import struct, sys
at = sys.argv[1]
paragraphs = [b"Minutes of the meeting of 4 May 1986.", b"Present: the board.", b"Items agreed: three."]
def body30():
    record = b"|J".join(paragraphs) + b"|J"
    return struct.pack("<H", len(record)) + record + b"\xff\xff"
def body31():
    return b"".join(p + b"|J\r\n" for p in paragraphs) + b"\xff\xff"
text = (b"Board minutes, typed by the secretary; filed under M/86/4. " * 2)[:117]
binary = bytes((i * 37 + 11) % 256 for i in range(117))
docs = {
    "spaces-30": b"t" + b" " * 117 + body30(),
    "text-30": b"t" + text + body30(),
    "binary-30": b"t" + binary + body30(),
    "spaces-31": b"T" + b" " * 117 + body31(),
    "text-31": b"M" + text + body31(),
    "binary-31": b"\x00" + binary + body31(),
    "binary-ff-31": b"\xff" + binary[::-1] + body31(),
}
for name, data in docs.items():
    assert len(data) > 118 and (data[0] == 0x74) == name.endswith("-30")
    with open("%s/%s.dx" % (at, name), "wb") as f:
        f.write(data)
PY
docs+=("$tmp"/spaces-30.dx "$tmp"/text-30.dx "$tmp"/binary-30.dx "$tmp"/spaces-31.dx
       "$tmp"/text-31.dx "$tmp"/binary-31.dx "$tmp"/binary-ff-31.dx)
# Each document once more without its extension: found by content alone.
plain=()
for d in "${docs[@]}"; do
  cp "$d" "$tmp/$(basename "${d%.*}")"
  plain+=("$tmp/$(basename "${d%.*}")")
done

# --- shared-mime-info ------------------------------------------------------
mime=$prefix/share/mime
if [ ! -f "$mime/packages/dxfilter.xml" ]; then
  bad "share/mime/packages/dxfilter.xml is installed"
elif ! command -v update-mime-database >/dev/null; then
  ok "share/mime/packages/dxfilter.xml is installed"
  echo "skip - shared-mime-info: update-mime-database is not installed (package shared-mime-info)"
else
  ok "share/mime/packages/dxfilter.xml is installed"
  # A copy, so that the installed tree keeps only what was installed.
  cp -r "$prefix/share/mime" "$tmp/mime"
  if update-mime-database "$tmp/mime" >"$tmp/umd.log" 2>&1 && grep -q "$type" "$tmp/mime/types"; then
    ok "update-mime-database compiles the entry"
  else
    bad "update-mime-database compiles the entry"; sed 's/^/       /' "$tmp/umd.log"
  fi
  mkdir -p "$tmp/data/mime"
  cp -r "$tmp/mime/." "$tmp/data/mime/"
  if command -v gio >/dev/null && [ -z "${TEST_WITHOUT_GIO:-}" ]; then
    type_of() {
      XDG_DATA_HOME="$tmp/nohome" XDG_DATA_DIRS="$tmp/data:/usr/local/share:/usr/share" gio info -a standard::content-type "$1" 2>/dev/null |
        sed -n 's/^ *standard::content-type: //p'
    }
    how=gio
  else
    # The compiled database read directly: a glob of globs2 decides; else
    # the magic: entries "[priority:type]", each rule a line
    # "[indent]>offset=<2-byte length><value>[&mask][~size][+range]"; a rule
    # holds when its bytes match and it has no nested rules or one of them
    # holds.
    type_of() {
      python3 - "$tmp/data/mime" "$1" <<'PY'
import fnmatch, os, re, struct, sys
db, path = sys.argv[1], sys.argv[2]
for line in open(os.path.join(db, "globs2")):
    if not line.startswith("#"):
        _, t, pat = line.rstrip("\n").split(":")[:3]
        if fnmatch.fnmatchcase(os.path.basename(path), pat):
            print(t)
            sys.exit()
data = open(path, "rb").read(65536)
raw = open(os.path.join(db, "magic"), "rb").read()
pos = len(b"MIME-Magic\0\n")
assert raw[:pos] == b"MIME-Magic\0\n"
def matches(off, val, mask, rng):
    for at in range(off, off + rng):
        got = data[at:at + len(val)]
        if len(got) == len(val) and all((g & m) == (v & m) for g, v, m in zip(got, val, mask)):
            return True
    return False
while pos < len(raw):
    end = raw.index(b"]\n", pos)
    t = raw[pos + 1:end].split(b":", 1)[1].decode()
    pos, rules = end + 2, []
    while pos < len(raw) and raw[pos:pos + 1] != b"[":
        m = re.compile(rb"(\d*)>(\d+)=").match(raw, pos)
        indent, off = int(m.group(1) or 0), int(m.group(2))
        n = struct.unpack(">H", raw[m.end():m.end() + 2])[0]
        val = raw[m.end() + 2:m.end() + 2 + n]
        pos, mask, rng = m.end() + 2 + n, b"\xff" * n, 1
        if raw[pos:pos + 1] == b"&":
            mask, pos = raw[pos + 1:pos + 1 + n], pos + 1 + n
        tail = re.compile(rb"(~\d+)?(\+(\d+))?\n").match(raw, pos)
        rng = int(tail.group(3)) if tail.group(3) else 1
        pos = tail.end()
        rules.append((indent, off, val, mask, rng))
    def holds(i):
        indent, off, val, mask, rng = rules[i]
        if not matches(off, val, mask, rng):
            return False
        kids = []
        for j in range(i + 1, len(rules)):
            if rules[j][0] <= indent:
                break
            if rules[j][0] == indent + 1:
                kids.append(j)
        return not kids or any(holds(j) for j in kids)
    if any(holds(i) for i, r in enumerate(rules) if r[0] == 0):
        print(t)
        sys.exit()
print("application/octet-stream")
PY
    }
    how="the compiled database"
  fi
  for f in "${docs[@]}" "${plain[@]}"; do
    got=$(type_of "$f")
    if [ "$got" = "$type" ]; then ok "$how: $(basename "$f") is $type"; else bad "$how: $(basename "$f") is '$got', not $type"; fi
  done
  for f in "$tmp/picture.png" "$tmp/notes.txt"; do
    got=$(type_of "$f")
    if [ "$got" != "$type" ] && [ -n "$got" ]; then ok "$how: $(basename "$f") is $got"; else bad "$how: $(basename "$f") is '$got'"; fi
  done
fi

# --- file(1) ---------------------------------------------------------------
magic=$prefix/share/dxfilter/dxfilter.magic
if [ ! -f "$magic" ]; then
  bad "share/dxfilter/dxfilter.magic is installed"
elif ! command -v file >/dev/null; then
  ok "share/dxfilter/dxfilter.magic is installed"
  echo "skip - file(1) is not installed"
else
  ok "share/dxfilter/dxfilter.magic is installed"
  system=$(file --version 2>/dev/null | sed -n 's/^magic file from //p')
  label() { case "$1" in *:*) echo "dxfilter.magic and the system's" ;; *) echo dxfilter.magic ;; esac; }
  for f in "${docs[@]}" "${plain[@]}"; do
    case "$(head -c 1 "$f" | od -An -tx1 | tr -d " ")" in 74) want="DEC DX 3.0 and below document" ;; *) want="DEC DX 3.1 document" ;; esac
    for m in "$magic" "$magic${system:+:$system}"; do
      got=$(file -b -m "$m" "$f")
      if [ "$got" = "$want" ]; then ok "file -m $(label "$m"): $(basename "$f"): $got"
      else bad "file -m $m: $(basename "$f"): '$got', not '$want'"; fi
    done
    got=$(file -b --mime-type -m "$magic" "$f")
    [ "$got" = "$type" ] && ok "file --mime-type: $(basename "$f"): $got" || bad "file --mime-type: $(basename "$f"): '$got'"
  done
  for f in "$tmp/picture.png" "$tmp/notes.txt"; do
    for m in "$magic" "$magic${system:+:$system}"; do
      got=$(file -b -m "$m" "$f")
      case "$got" in *DX*) bad "file -m $(label "$m"): $(basename "$f"): '$got'" ;; *) ok "file -m $(label "$m"): $(basename "$f"): $got" ;; esac
    done
  done
fi

echo
echo "file types: $passed passed, $failed failed"
((failed == 0))
