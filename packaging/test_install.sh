#!/usr/bin/env bash
# Install and package checks.
#
#   packaging/test_install.sh [--build-dir DIR]
#
# Installs a build into a temporary prefix and checks what lands there (the
# module with its SONAME and links, the headers, dxconv, the manual page,
# the CMake package and the pkg-config file); builds a small C host and a
# small C++ host against the installed tree, once through find_package and
# once through pkg-config, and runs them on sample documents; runs the
# installed dxconv with no option (it must find the installed module), also
# after the whole tree has been moved; builds the .deb and inspects it; and,
# when run as root, installs it with dpkg -i, uses it, and removes it again
# with dpkg -r.  packaging/test_filetypes.sh checks the file type
# registration (MIME type and magic) on the installed tree.
#
# Without --build-dir it configures and builds its own tree (PKG_BUILD_DIR,
# default build-pkg) with the prefix /usr, as a distribution would.
set -uo pipefail
cd "$(dirname "$0")/.."
src=$PWD

build=""
while (($#)); do
  case "$1" in
    --build-dir) build=$2; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "test_install.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok   - $*"; }
bad() { failed=$((failed + 1)); echo "FAIL - $*"; }
# check DESCRIPTION COMMAND...: passes when the command succeeds.
check() {
  local what=$1; shift
  if "$@" >"$tmp/last.log" 2>&1; then
    ok "$what"
  else
    bad "$what"
    sed 's/^/       /' "$tmp/last.log" | head -20
    return 1
  fi
}
finish() {
  echo
  echo "packaging: $passed passed, $failed failed"
  ((failed == 0))
  exit $?
}

tmp=$(mktemp -d)
deb_installed=0
cleanup() {
  if ((deb_installed)); then dpkg -r dxfilter >/dev/null 2>&1 || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

if [ -z "$build" ]; then
  build=${PKG_BUILD_DIR:-build-pkg}
  echo "building $build (prefix /usr)"
  if ! { cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
           -DDXFILTER_BUILD_TESTS=OFF -DDXFILTER_BUILD_BENCH=OFF >"$tmp/build.log" 2>&1 &&
         cmake --build "$build" -j "${JOBS:-4}" >>"$tmp/build.log" 2>&1; }; then
    cat "$tmp/build.log"
    bad "build $build"
    finish
  fi
fi
build=$(cd "$build" && pwd)
have_dxconv=0
grep -q '^DXFILTER_BUILD_DXCONV:BOOL=ON' "$build/CMakeCache.txt" && [ -d "$src/dxconv" ] && have_dxconv=1

# --- sample documents ------------------------------------------------------
# Two paragraphs in each generation, made here so that the checks need no
# other tool; the samples of the source tree come on top when present.
body='Hello, world.|JSecond paragraph.'
{ printf 't'; head -c 117 /dev/zero; printf "\\x$(printf %02x ${#body})\\x00%s" "$body"; } >"$tmp/hello-30.dx"
{ printf 'T'; head -c 117 /dev/zero; printf 'Hello, world.|J\r\nSecond paragraph.'; } >"$tmp/hello-31.dx"
expect_text=$'Hello, world.\nSecond paragraph.\n'
samples=("$tmp/hello-30.dx" "$tmp/hello-31.dx")
for s in "$src"/samples/letter-30.dx "$src"/samples/letter-31.dx; do [ -f "$s" ] && samples+=("$s"); done
name_of() { case "$1" in *-30.dx) echo "DEC DX 3.0 and below" ;; *) echo "DEC DX 3.1" ;; esac; }

# --- cmake --install into a temporary prefix -----------------------------
prefix=$tmp/prefix
check "cmake --install into a temporary prefix" cmake --install "$build" --prefix "$prefix"
libdir_rel=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
libdir=$prefix/${libdir_rel:-lib}
check "module installed as libdxfilter.so.1.0.0" test -f "$libdir/libdxfilter.so.1.0.0"
check "SONAME is libdxfilter.so.1" sh -c "readelf -d '$libdir/libdxfilter.so.1.0.0' | grep -q 'Library soname: \[libdxfilter.so.1\]'"
check "links libdxfilter.so.1 and libdxfilter.so" \
  sh -c "[ \"\$(readlink '$libdir/libdxfilter.so.1')\" = libdxfilter.so.1.0.0 ] && [ \"\$(readlink '$libdir/libdxfilter.so')\" = libdxfilter.so.1 ]"
check "module exports its entries with C linkage only" \
  sh -c "nm -D --defined-only '$libdir/libdxfilter.so.1' | grep -q ' VwGetRtns\$' && ! nm -D --defined-only '$libdir/libdxfilter.so.1' | grep -q ' _Z'"
check "header under include/dxfilter" test -f "$prefix/include/dxfilter/dxfilter.h"
check "CMake package files" test -f "$libdir/cmake/dxfilter/dxfilterConfig.cmake" -a \
  -f "$libdir/cmake/dxfilter/dxfilterConfigVersion.cmake" -a -f "$libdir/cmake/dxfilter/dxfilterTargets.cmake"
check "pkg-config file" test -f "$libdir/pkgconfig/dxfilter.pc"
if [ -f "$src/README.md" ]; then
  check "README in the documentation directory" test -f "$prefix/share/doc/dxfilter/README.md"
fi
if ((have_dxconv)); then
  check "dxconv in bin" test -x "$prefix/bin/dxconv"
  check "manual page dxconv(1)" sh -c "ls '$prefix'/share/man/man1/dxconv.1* >/dev/null"
  manpage=$(ls "$prefix"/share/man/man1/dxconv.1* 2>/dev/null | head -1)
  if command -v man >/dev/null && [ -n "$manpage" ]; then
    check "manual page formats without warnings" \
      sh -c "MANWIDTH=80 man --warnings -l '$manpage' 2>&1 >/dev/null | { ! grep .; }"
  fi
fi

check "file types: the MIME type and the magic find the samples (packaging/test_filetypes.sh)" \
  "$src/packaging/test_filetypes.sh" "$prefix" "${samples[@]}"

# --- hosts built against the installed tree ------------------------------
run_host() {  # run_host HOST: runs it on every sample, compares the hello ones
  local host=$1 s out
  for s in "${samples[@]}"; do
    out=$(env -u LD_LIBRARY_PATH "$host" "$s") || return 1
    [ "$(head -1 <<<"$out")" = "[$(name_of "$s")]" ] || { echo "$s: format name '$(head -1 <<<"$out")'"; return 1; }
    case "$s" in
      "$tmp"/hello-*) [ "$(tail -n +2 <<<"$out")"$'\n' = "$expect_text" ] || { echo "$s: text '$out'"; return 1; } ;;
      *) [ "$(tail -n +2 <<<"$out" | wc -c)" -gt 20 ] || { echo "$s: no text"; return 1; } ;;
    esac
  done
}

consumer=$tmp/consumer-build
check "find_package(dxfilter): configure the host project" \
  cmake -S "$src/packaging/consumer" -B "$consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
check "find_package(dxfilter): build a C and a C++ host" cmake --build "$consumer"
check "find_package(dxfilter): C host decodes the samples" run_host "$consumer/host_c"
check "find_package(dxfilter): C++ host decodes the samples" run_host "$consumer/host_cxx"

export PKG_CONFIG_PATH=$libdir/pkgconfig
check "pkg-config --modversion dxfilter is 1.0.0" sh -c '[ "$(pkg-config --modversion dxfilter)" = 1.0.0 ]'
check "pkg-config paths point into the prefix installed into" \
  sh -c "pkg-config --cflags dxfilter | grep -qF -- '-I$prefix/include' && pkg-config --libs dxfilter | grep -qF -- '-L$libdir'"
pc_build() {  # pc_build COMPILER SOURCE OUT [FLAGS...]
  local cc=$1 source=$2 exe=$3; shift 3
  # shellcheck disable=SC2046
  "$cc" "$@" -Wall -Wextra -Werror "$source" -o "$exe" $(pkg-config --cflags --libs dxfilter) \
    -Wl,-rpath,"$(pkg-config --variable=libdir dxfilter)"
}
check "pkg-config: build the C host" pc_build cc "$src/packaging/consumer/host.c" "$tmp/host_c_pc" -std=c99 -pedantic-errors
check "pkg-config: build the C++ host" pc_build c++ "$src/packaging/consumer/host.cpp" "$tmp/host_cxx_pc" -std=c++17
check "pkg-config: C host decodes the samples" run_host "$tmp/host_c_pc"
check "pkg-config: C++ host decodes the samples" run_host "$tmp/host_cxx_pc"
unset PKG_CONFIG_PATH

# --- the installed dxconv --------------------------------------------------
# It must find the installed module by itself: no option, no DXFILTER_MODULE,
# no LD_LIBRARY_PATH; the loader's trace shows which file it loaded.
dxconv_finds_module() {  # dxconv_finds_module DXCONV LIBDIR
  local dx=$1 dir=$2 s out loaded
  for s in "$tmp"/hello-30.dx "$tmp"/hello-31.dx; do
    out=$(env -u DXFILTER_MODULE -u DXCONV_MODULE -u LD_LIBRARY_PATH LD_DEBUG=files LD_DEBUG_OUTPUT="$tmp/ld" \
          "$dx" --to text "$s") || return 1
    [ "$out"$'\n' = "$expect_text" ] || { echo "$s: '$out'"; return 1; }
    loaded=$(sed -n 's/.*file=\([^ ]*libdxfilter[^ ]*\) .*dynamically loaded.*/\1/p' "$tmp"/ld.* | head -1)
    [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$dir/libdxfilter.so.1")" ] ||
      { echo "loaded '$loaded', not $dir/libdxfilter.so.1"; return 1; }
    rm -f "$tmp"/ld.*
  done
}
if ((have_dxconv)); then
  check "installed dxconv finds the installed module without any option" \
    dxconv_finds_module "$prefix/bin/dxconv" "$libdir"
  check "installed dxconv converts the samples" \
    sh -c "for s in ${samples[*]}; do env -u DXFILTER_MODULE -u DXCONV_MODULE '$prefix/bin/dxconv' --to html \"\$s\" | grep -q '<' || exit 1; done"
  check "installed dxconv --version" sh -c "'$prefix/bin/dxconv' --version | grep -q '1\.0\.0'"
fi

# The installed tree may be moved as a whole.
moved=$tmp/moved
mv "$prefix" "$moved"
moved_libdir=$moved/${libdir_rel:-lib}
if ((have_dxconv)); then
  check "dxconv of a moved installation finds its module" dxconv_finds_module "$moved/bin/dxconv" "$moved_libdir"
fi
check "pkg-config of a moved installation: install again, paths follow the prefix" \
  sh -c "cmake --install '$build' --prefix '$tmp/again' >/dev/null &&
         PKG_CONFIG_PATH='$tmp/again/${libdir_rel:-lib}/pkgconfig' pkg-config --cflags dxfilter | grep -qF -- '-I$tmp/again/include'"

# --- the .deb --------------------------------------------------------------
debdir=$tmp/deb
if ! command -v dpkg-deb >/dev/null; then
  echo "skip - .deb checks: dpkg-deb is not installed"
  finish
fi
check "cpack builds the .deb" sh -c "cd '$build' && cpack -G DEB -B '$debdir'"
deb=$(ls "$debdir"/*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
  bad "no .deb in $debdir"
  finish
fi
echo "     $(basename "$deb")"
dpkg-deb -I "$deb" >"$tmp/info.txt" 2>&1
dpkg-deb -c "$deb" >"$tmp/contents.txt" 2>&1
field() { sed -n "s/^ $1: //p" "$tmp/info.txt"; }
check "package name and version" sh -c "[ '$(field Package)' = dxfilter ] && [ '$(field Version)' = 1.0.0 ]"
check "dependencies declared: libc6, libstdc++6" sh -c "echo '$(field Depends)' | grep -q 'libc6' && echo '$(field Depends)' | grep -q 'libstdc++6'"
if ((have_dxconv)) && [[ $("$build/bin/dxconv" --help 2>&1) == *"pdf,"* ]]; then
  # PDF is refused without its face: the package that has PDF needs it.
  check "PDF's face is a dependency" sh -c "echo '$(field Depends)' | grep -qE '(^|, )fonts-dejavu-core(,|\$)' && ! echo '$(field Recommends)' | grep -q fonts-dejavu-core"
fi
check "shlibs file, and ldconfig after install and removal" \
  sh -c "dpkg-deb -I '$deb' shlibs | grep -q '^libdxfilter 1 dxfilter' &&
         dpkg-deb -I '$deb' postinst | grep -q ldconfig && dpkg-deb -I '$deb' postrm | grep -q ldconfig"
has() { grep -qE " \./usr/$1( |\$)" "$tmp/contents.txt"; }
check "contents: the module, its links and the header" \
  sh -c "grep -qE '\./usr/lib/([^/]+/)?libdxfilter\.so\.1\.0\.0$' '$tmp/contents.txt' &&
         grep -qE '\./usr/lib/([^/]+/)?libdxfilter\.so\.1 -> libdxfilter\.so\.1\.0\.0$' '$tmp/contents.txt' &&
         grep -qE '\./usr/lib/([^/]+/)?libdxfilter\.so -> libdxfilter\.so\.1$' '$tmp/contents.txt' &&
         grep -qE '\./usr/include/dxfilter/dxfilter\.h$' '$tmp/contents.txt'"
check "contents: CMake package and pkg-config file" \
  sh -c "grep -qE '\./usr/lib/([^/]+/)?cmake/dxfilter/dxfilterConfig\.cmake$' '$tmp/contents.txt' &&
         grep -qE '\./usr/lib/([^/]+/)?pkgconfig/dxfilter\.pc$' '$tmp/contents.txt'"
if ((have_dxconv)); then
  check "contents: dxconv and its manual page" \
    sh -c "grep -qE '\./usr/bin/dxconv$' '$tmp/contents.txt' && grep -qE '\./usr/share/man/man1/dxconv\.1(\.gz)?$' '$tmp/contents.txt'"
fi
check "contents: the MIME type and the magic file" \
  sh -c "grep -qE '\./usr/share/mime/packages/dxfilter\.xml$' '$tmp/contents.txt' &&
         grep -qE '\./usr/share/dxfilter/dxfilter\.magic$' '$tmp/contents.txt'"
check "contents: nothing outside /usr" sh -c "! awk '{print \$6}' '$tmp/contents.txt' | grep -vE '^\./(usr(/|\$))?\$|^\./usr/'"
mkdir -p "$tmp/x"
dpkg-deb -x "$deb" "$tmp/x"
check "packaged pkg-config file has the prefix /usr" grep -qx 'prefix=/usr' "$tmp"/x/usr/lib/*pkgconfig/dxfilter.pc "$tmp"/x/usr/lib/*/pkgconfig/dxfilter.pc

# --- dpkg -i / dpkg -r, as root only -------------------------------------
if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null; then
  echo "skip - dpkg -i / dpkg -r: not root"
  finish
fi
if dpkg-query -W -f='${Status}' dxfilter 2>/dev/null | grep -q 'install ok installed'; then
  echo "skip - dpkg -i / dpkg -r: a dxfilter package is already installed here; left alone"
  finish
fi
check "dpkg -i installs the package" dpkg -i "$deb" && deb_installed=1
check "dpkg reports it installed" sh -c "dpkg-query -W -f='\${Status}' dxfilter | grep -q 'install ok installed'"
dpkg -L dxfilter >"$tmp/files.txt" 2>/dev/null
sys_libdir=$(dirname "$(grep -E '/libdxfilter\.so\.1\.0\.0$' "$tmp/files.txt" | head -1)")
check "the dynamic loader knows the installed module" sh -c "ldconfig -p | grep -q 'libdxfilter\.so\.1 '"
if ((have_dxconv)); then
  check "/usr/bin/dxconv finds the installed module without any option" dxconv_finds_module /usr/bin/dxconv "$sys_libdir"
  # dpkg may be set to leave manual pages out (path-exclude, as in small
  # container images); then there is no page to find.
  if command -v man >/dev/null && grep -qE '/man1/dxconv\.1(\.gz)?$' "$tmp/files.txt" &&
     ls /usr/share/man/man1/dxconv.1* >/dev/null 2>&1; then
    check "man dxconv finds the installed page" sh -c "MANWIDTH=80 man dxconv 2>/dev/null | grep -q 'DXFILTER_MODULE'"
  fi
fi
if command -v update-mime-database >/dev/null; then
  # shared-mime-info compiles the system database by a dpkg trigger.
  check "the system MIME database knows DX documents after dpkg -i" grep -q 'application/x-dec-dx' /usr/share/mime/types
fi
check "file -m with the installed magic names a sample" \
  sh -c "file -b -m /usr/share/dxfilter/dxfilter.magic '$tmp/hello-31.dx' | grep -q 'DEC DX 3.1 document'"
check "a C host builds with the installed pkg-config file and runs" \
  sh -c "cc -std=c99 '$src/packaging/consumer/host.c' -o '$tmp/host_sys' \$(pkg-config --cflags --libs dxfilter) && '$tmp/host_sys' '$tmp/hello-31.dx' | grep -q 'Second paragraph.'"
check "dpkg -r removes the package" dpkg -r dxfilter && deb_installed=0
check "no file of the package is left" \
  sh -c "while read -r f; do [ -d \"\$f\" ] && continue; [ -e \"\$f\" ] || [ -L \"\$f\" ] && { echo \"left: \$f\"; exit 1; }; done <'$tmp/files.txt'; exit 0"
if command -v update-mime-database >/dev/null; then
  check "the system MIME database forgot DX documents after dpkg -r" sh -c "! grep -q 'application/x-dec-dx' /usr/share/mime/types"
fi
check "the dynamic loader forgot the module" sh -c "! ldconfig -p | grep -q libdxfilter"
# dpkg -r keeps the package's record (state "rc": its maintainer scripts);
# purge it so that the machine is as it was.
check "dpkg -P leaves no record of the package" \
  sh -c "dpkg -P dxfilter >/dev/null && ! dpkg-query -W -f='\${Status}' dxfilter 2>/dev/null | grep -q ."
finish
