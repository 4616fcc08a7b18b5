# bash completion for pelorin                                  -*- shell-script -*-
# Installed as share/bash-completion/completions/pelorin; bash-completion loads it at the first
# Tab after the word pelorin.

_pelorin_lock_modes='2 3 4'
_pelorin_options='--read= --verify --lock= --repeat --serial-number= --serial-file= --log=
    --line= --line-name= --arduino-firmware --help --version -LPT1 -LPT2'

_pelorin()
{
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --lock)
            COMPREPLY=($(compgen -W "$_pelorin_lock_modes" -- "$cur"))
            return
            ;;
        --read | --serial-file | --log | --arduino-firmware)
            _filedir
            return
            ;;
        --serial-number | --line | --line-name)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$_pelorin_options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    # The HEX file: a name without its extension gets .hex, so every file is offered, those
    # of the toolchains' HEX extensions first.
    _filedir 'hex|ihx'
    ((${#COMPREPLY[@]})) || _filedir
} &&
    complete -F _pelorin pelorin

# ex: filetype=sh
