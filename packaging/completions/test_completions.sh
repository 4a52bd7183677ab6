#!/usr/bin/env bash
# The completions of dxconv and dxview, loaded in bash and in zsh, complete
# an option and a format name; every long option of --help has its
# completion.
#   test_completions.sh BINDIR   (BINDIR holds dxconv, and dxview if built)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# bash: what the completion function answers for a command line (the words
# as bash splits them, the last one the word being completed).
bash_complete() {
    local file=$1; shift
    bash --norc --noprofile -c '
        source "$1"; shift
        complete -p "$(basename "$1")" >/dev/null || { echo "NOT REGISTERED"; exit; }
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        fn=$(complete -p "$(basename "$1")" | sed -n "s/.*-F \([^ ]*\).*/\1/p")
        "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$file" "$@"
}

# zsh: the command line after a Tab in an interactive zsh with the
# completion on its fpath.
zsh_complete() {
    zsh -f -c '
        zmodload zsh/zpty
        zpty z zsh -f -i
        zpty -w z "PS1=\">\"; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D; path=($2 \$path); print RE\"\"ADY"
        zpty -r z line "*READY*"
        zpty -w -n z "$3"$'"'"'\t'"'"'
        out=
        for i in {1..30}; do sleep 0.1; while zpty -r -t z chunk; do out+=$chunk; done; done
        zpty -d z
        print -r -- "${out//$'"'"'\e'"'"'\[[0-9;?]#[a-zA-Z]/}"' _ "$here" "$bin" "$1"
}

formats=$("$bin/dxconv" --version | sed -n 's/^formats: //p')
for prog in dxconv dxview; do
    [ -x "$bin/$prog" ] || { echo "note: $prog was not built; its completions are not tried"; continue; }
    # Every long option of --help is completed.
    for opt in $("$bin/$prog" --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
        grep -q -- "$opt" "$here/$prog.bash" || fail "$prog.bash lacks $opt"
        grep -q -- "$opt" "$here/_$prog" || fail "_$prog lacks $opt"
    done
done

# bash
got=$(bash_complete "$here/dxconv.bash" "$bin/dxconv" --la)
[ "$got" = "--layout" ] || fail "bash: dxconv --la completes to '$got'"
got=$(bash_complete "$here/dxconv.bash" "$bin/dxconv" --to h)
[ "$got" = "html" ] || fail "bash: dxconv --to h completes to '$got'"
got=$(bash_complete "$here/dxconv.bash" "$bin/dxconv" -t "" | tr '\n' ' ')
[ "$got" = "$(echo "$formats" | tr -d ',') " ] || fail "bash: dxconv -t offers '$got', not the formats built ($formats)"
got=$(bash_complete "$here/dxconv.bash" "$bin/dxconv" --paper "")
[ "$(echo $got)" = "letter a4" ] || fail "bash: --paper offers '$got'"
if [ -x "$bin/dxview" ]; then
    got=$(bash_complete "$here/dxview.bash" "$bin/dxview" --ro)
    [ "$got" = "--root" ] || fail "bash: dxview --ro completes to '$got'"
fi

# zsh
if ! command -v zsh >/dev/null; then
    echo "note: zsh is not installed (Debian zsh); its completions are not tried"
else
    got=$(zsh_complete "dxconv --to h")
    [[ $got == *"dxconv --to html"* ]] || fail "zsh: dxconv --to h gave: $got"
    got=$(zsh_complete "dxconv --la")
    [[ $got == *"dxconv --layout"* ]] || fail "zsh: dxconv --la gave: $got"
    if [ -x "$bin/dxview" ]; then
        got=$(zsh_complete "dxview --ro")
        [[ $got == *"dxview --root"* ]] || fail "zsh: dxview --ro gave: $got"
    fi
fi

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "all checks passed"
