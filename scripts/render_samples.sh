#!/usr/bin/env bash
# Renders every sample in every visual format to PNG, for a person to look
# at side by side: HTML through Chromium (headless), PDF through pdftoppm,
# and the DOCX, ODT and RTF through LibreOffice's PDF of them, then pdftoppm.
#
#   scripts/render_samples.sh [-b BUILD_DIR] [-o OUT_DIR] [-r DPI]
#
# Writes OUT_DIR/SAMPLE.FORMAT.png for HTML, OUT_DIR/SAMPLE.FORMAT-N.png
# (page N) for the paged formats, and OUT_DIR/SAMPLE.layout.txt, the page of
# --layout that the PDF prints.  Defaults: build/, out/render/, 60 dpi.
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

for doc in samples/*.dx; do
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
ls "$out"
