# bash completion for dxview: options, folders for --root, files.
_dxview() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    local opts="--root --port --bind --allow-host --open --module --cache-mb --max-docs
        --index-distance --index-checkpoints --index-idle --index --build-index --help --version"
    COMPREPLY=()
    case $prev in
        --root)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return ;;
        --port|--bind|--allow-host|--cache-mb|--max-docs|--index-distance|--index-checkpoints|--index-idle)
            return ;;
        --index)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$opts" -- "$cur")
        return
    fi
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _dxview dxview
