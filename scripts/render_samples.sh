#!/usr/bin/env bash
# Renders every sample, and every fixture of the fidelity check (the hard
# constructs of the page, dxconv/tests/fidelity_fixtures.py), in every
# visual format to PNG, for a person to look at side by side: HTML through
# Chromium (headless), PDF through pdftoppm, and the DOCX, ODT and RTF
# through LibreOffice's PDF of them, then pdftoppm.
#
#   scripts/render_samples.sh [-b BUILD_DIR] [-o OUT_DIR] [-r DPI]
#
# Writes OUT_DIR/SAMPLE.FORMAT.png for HTML, OUT_DIR/SAMPLE.FORMAT-N.png
# (page N) for the paged formats, OUT_DIR/SAMPLE.layout.txt, the page of
# --layout that the PDF prints, and OUT_DIR/SAMPLE.side-N.png, page N of the
# paged formats side by side (pdf, docx, odt, rtf; ImageMagick's montage,
# where it is installed).  Defaults: build/, out/render/, 60 dpi.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
out=out/render
dpi=60
while getopts "b:o:r:h" opt; do
  case $opt in
    b) build=$OPTARG ;;
    o) out=$OPTARG ;;
    r) dpi=$OPTARG ;;
    *) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done

dxconv=$build/bin/dxconv
[ -x "$dxconv" ] || { echo "render: no $dxconv (build first, or give -b BUILD_DIR)" >&2; exit 2; }
missing=()
for tool in pdftoppm soffice chromium; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "render: missing ${missing[*]} (Debian: poppler-utils libreoffice-writer-nogui chromium)" >&2
  exit 2
fi

mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/dxconv-render.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Chromium's sandbox does not run as root; only then is it turned off.
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)

paged() { # PDF SAMPLE.FORMAT: one PNG a page
  pdftoppm -r "$dpi" -png "$1" "$out/$2"
}

python3 dxconv/tests/fidelity_fixtures.py "$work/fixtures"
for doc in samples/*.dx "$work"/fixtures/*.dx; do
  name=$(basename "$doc" .dx)
  for fmt in html pdf docx odt rtf; do
    "$dxconv" -q --to "$fmt" -o "$work/$name.$fmt" "$doc"
  done
  "$dxconv" -q --layout -o "$out/$name.layout.txt" "$doc"
  # The HTML page at a letter page's width (8.5 inches at 96 pixels to the inch),
  # tall enough for a whole sample.
  chromium --headless "${sandbox[@]}" --disable-gpu --hide-scrollbars \
    --user-data-dir="$work/chromium" --window-size=816,1400 \
    --screenshot="$out/$name.html.png" "file://$work/$name.html" >/dev/null 2>&1 ||
    echo "render: chromium failed on $name.html" >&2
  paged "$work/$name.pdf" "$name.pdf"
done

# LibreOffice prints each office format in one run (with a profile of its
# own, so that no running instance or user setting is involved).
for fmt in docx odt rtf; do
  mkdir -p "$work/lo-$fmt"
  timeout 300 soffice "-env:UserInstallation=file://$work/profile" --headless --norestore \
    --convert-to pdf --outdir "$work/lo-$fmt" "$work"/*."$fmt" >/dev/null 2>&1 ||
    echo "render: LibreOffice failed on the $fmt files" >&2
  for pdf in "$work/lo-$fmt"/*.pdf; do
    [ -e "$pdf" ] && paged "$pdf" "$(basename "$pdf" .pdf).$fmt"
  done
done

# Each page of the paged formats side by side, in the order pdf, docx, odt,
# rtf (with Python's PIL, Debian's python3-pil, where it is installed).
if /usr/bin/python3 -c "import PIL" 2>/dev/null; then
  /usr/bin/python3 - "$out" <<'PY'
import glob, os, re, sys
from PIL import Image
out = sys.argv[1]
for first in sorted(glob.glob(os.path.join(out, "*.pdf-*.png"))):
    base, page = re.match(r"(.*)\.pdf-0*(\d+)\.png$", os.path.basename(first)).groups()
    tiles = []
    for fmt in ("pdf", "docx", "odt", "rtf"):
        found = [p for p in glob.glob(os.path.join(out, "%s.%s-*.png" % (base, fmt)))
                 if int(re.search(r"-(\d+)\.png$", p).group(1)) == int(page)]
        tiles.append(Image.open(found[0]) if found else None)
    w = max(t.width for t in tiles if t)
    h = max(t.height for t in tiles if t)
    side = Image.new("RGB", (4 * w + 30, h), "gray")
    for i, t in enumerate(tiles):
        if t:
            side.paste(t, (i * (w + 10), 0))
    side.save(os.path.join(out, "%s.side-%s.png" % (base, page)))
PY
else
  echo "render: no side-by-side pages (Debian: python3-pil)" >&2
fi
