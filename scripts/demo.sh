#!/usr/bin/env bash
# Installs the Debian packages it needs when they are missing (as root, or
# through sudo; the list is scripts/packages.sh's build and features), builds
# the module, dxconv, dxview and the Python package (all that
# `cmake --install build` installs, manual pages and completions included;
# no tests), then identifies the bundled samples and lays out one of each
# generation as text.  Without root or sudo it names the missing packages
# and builds what it can without them.  Any further arguments go to dxconv
# instead, e.g.
#   scripts/demo.sh --to html -o features.html samples/features-31.dx
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# shellcheck source=scripts/packages.sh
. scripts/packages.sh
mkdir -p build-logs
log="$root/build-logs/demo-build.log"

if ! dx_install_packages build features; then
  echo "demo: building what can be built without them" >&2
fi
for tool in cmake c++ make pkg-config; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "demo: $tool is needed to build anything (Debian packages: ${DX_PACKAGES_BUILD[*]})" >&2
    exit 1
  fi
done
if ! pkg-config --exists libmagic; then
  echo "demo: libmagic is needed to build dxconv (Debian packages: ${DX_PACKAGES_BUILD[*]})" >&2
  exit 1
fi

# The options are given every time: check.sh configures the same folder with
# the tests and REQUIRE_ALL on.
if ! cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDXFILTER_BUILD_TESTS=OFF \
     -DDXFILTER_BUILD_BENCH=OFF -DDXFILTER_REQUIRE_ALL=OFF >"$log" 2>&1 ||
   ! cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >>"$log" 2>&1; then
  echo "demo: the build failed; the end of its output (all of it: $log):" >&2
  tail -n 40 "$log" >&2
  exit 1
fi
# One line for what was left out, if anything.
sed -n 's/^-- dxfilter: left out/demo: left out/p' "$log" >&2

if [ $# -gt 0 ]; then
  exec build/bin/dxconv "$@"
fi
build/bin/dxconv --identify samples/*.dx
for sample in samples/letter-30.dx samples/features-31.dx; do
  printf '\n----- %s, laid out on the page\n' "$sample"
  build/bin/dxconv --layout "$sample"
done
