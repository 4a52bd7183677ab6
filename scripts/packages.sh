#!/usr/bin/env bash
# The Debian 12 packages the project uses: the one list that scripts/demo.sh,
# scripts/check.sh and .ci/run install from, and that the README prints.
# Add a package to the group that needs it, and run
#   scripts/packages.sh --readme
# to get the README's line again (a test compares the two).
#
#   scripts/packages.sh [GROUP...]         the packages, one a line
#   scripts/packages.sh --missing GROUP... those not installed
#   scripts/packages.sh --install GROUP... installs the missing ones (as root,
#                                          or through sudo); exit 1, naming
#                                          them, when it cannot
#   scripts/packages.sh --readme           the README's apt-get line
#
# The groups:
#   build     a C++ compiler and CMake, and libmagic for the host library's
#             identification: the module and dxconv's text, layout, HTML,
#             RTF and trace outputs
#   features  the optional parts: DOCX and ODT, PDF, the report's hashes,
#             dxview, the Python package and its cluster job
#   tests     what scripts/check.sh needs beyond those: the test frameworks,
#             the second compiler, the readers of the outputs, the shells of
#             the completions
# Sourced, it defines the arrays and the functions and runs nothing.

DX_PACKAGES_BUILD=(
  cmake g++ make
  pkg-config libmagic-dev           # identification: names what other files are, refuses archives
)
DX_PACKAGES_FEATURES=(
  libzip-dev                        # DOCX, ODT
  libcairo2-dev libpango1.0-dev     # PDF
  fonts-dejavu-core                 # the face PDF pages are set in
  libssl-dev                        # the report's SHA-256 hashes
  nlohmann-json3-dev                # a resumed report's recorded hashes
  libcpp-httplib-dev                # dxview
  libpcre2-dev                      # dxgrep
  libsqlite3-dev                    # dxgrep's index
  python3-dev pybind11-dev python3-pybind11   # the Python package
  python3-setuptools python3-wheel python3-pip python3-venv    # pip install ./python,
  python3-setuptools-whl python3-wheel-whl  # offline, into any Python
  python3-distributed               # the cluster job dxfilter.bulk
)
DX_PACKAGES_TESTS=(
  libgtest-dev libgmock-dev libbenchmark-dev
  ccache                            # check.sh's builds, again and again
  clang libclang-rt-14-dev          # the clang build, sanitizers, fuzzing
  python3 python3-pytest python3-build
  unrtf libxml2-utils dpkg-dev file shared-mime-info
  python3-docx python3-odf poppler-utils libreoffice-writer-nogui chromium
  nodejs npm                        # dxview's browser test
  bash-completion zsh               # the completions, loaded in both shells
  iproute2                          # ss: the cluster job's test sees where workers listen
  cmark pandoc                      # the readers of the Markdown and pandoc outputs
)

# A package that a command already on PATH stands in for (any node will do
# for the browser test).
declare -A DX_PACKAGE_COMMANDS=([nodejs]=node [npm]=npm)

dx_packages() {
  local group
  [ $# -gt 0 ] || set -- build features tests
  for group in "$@"; do
    case $group in
      build) printf '%s\n' "${DX_PACKAGES_BUILD[@]}" ;;
      features) printf '%s\n' "${DX_PACKAGES_FEATURES[@]}" ;;
      tests) printf '%s\n' "${DX_PACKAGES_TESTS[@]}" ;;
      all) dx_packages build features tests ;;
      *) echo "packages.sh: no group '$group' (build, features, tests or all)" >&2; return 2 ;;
    esac
  done
}

dx_package_installed() {
  local cmd=${DX_PACKAGE_COMMANDS[$1]:-}
  if [ -n "$cmd" ] && command -v "$cmd" >/dev/null 2>&1; then return 0; fi
  # Installed, or installed with triggers still to run (another dpkg may be
  # running them right now).
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -qE "install ok (installed|triggers-(pending|awaited))"
}

# The packages of the groups that are not installed, one a line.
dx_missing_packages() {
  local list pkg
  list=$(dx_packages "$@") || return
  for pkg in $list; do
    dx_package_installed "$pkg" || echo "$pkg"
  done
}

# Installs the missing packages of the groups.  Returns 1 when some are
# still missing (no root, no usable sudo, not Debian, or apt-get failed),
# after one line naming them and the command that installs them.
dx_install_packages() {
  local missing sudo=()
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "not a Debian system: install the equivalents of: $(dx_packages "$@" | tr '\n' ' ')" >&2
    return 1
  fi
  missing=$(dx_missing_packages "$@" | tr '\n' ' ') || return
  missing=${missing% }
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    # sudo when it needs no password, or when there is someone to ask.
    if command -v sudo >/dev/null 2>&1 && { sudo -n true 2>/dev/null || [ -t 0 ]; }; then
      sudo=(sudo)
    else
      echo "missing Debian packages: $missing (as root: apt-get install -y --no-install-recommends $missing)" >&2
      return 1
    fi
  fi
  echo "installing Debian packages: $missing" >&2
  # shellcheck disable=SC2086  # the names are words
  # Waits for another apt or dpkg to finish rather than failing at once.
  local wait=(-o DPkg::Lock::Timeout=600)
  if ! "${sudo[@]}" apt-get "${wait[@]}" update -qq >&2 ||
     ! DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -qq \
         --no-install-recommends $missing >&2; then
    missing=$(dx_missing_packages "$@" | tr '\n' ' ')
    echo "apt-get could not install them; still missing: ${missing% }" >&2
    return 1
  fi
}

dx_readme_line() {
  echo "apt-get install -y --no-install-recommends $(dx_packages build features tests | tr '\n' ' ' | sed 's/ $//')"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case ${1:-} in
    --missing) shift; dx_missing_packages "$@" ;;
    --install) shift; dx_install_packages "$@" ;;
    --readme) dx_readme_line ;;
    -h|--help) sed -n '2,/^$/s/^# \{0,1\}//p' "$0" ;;
    *) dx_packages "$@" ;;
  esac
fi
