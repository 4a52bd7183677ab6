# bash completion for dxconv: options, the formats of --to (those the
# program at hand was built with, from its --version), paper sizes, files.
_dxconv_formats() {
    local formats
    formats=$("$1" --version 2>/dev/null | sed -n 's/^formats: //p' | tr -d ',')
    echo "${formats:-text html rtf trace}"
}

_dxconv() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local opts="--to --layout --paper --output --identify --force --strict
        --max-amplification --module --jobs --info --csv --recursive --follow-links
        --files-from --null --skip-existing --update --report --quiet --help --version"
    COMPREPLY=()
    case $prev in
        -t|--to)
            mapfile -t COMPREPLY < <(compgen -W "$(_dxconv_formats "${COMP_WORDS[0]}")" -- "$cur")
            return ;;
        --paper)
            mapfile -t COMPREPLY < <(compgen -W "letter a4" -- "$cur")
            return ;;
        -j|--jobs|--max-amplification)
            return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _dxconv dxconv
