# bash completion for tqwfind-cli: options, archive kinds (in comma lists), drive letters,
# and folders after SPEC.
_tqwfind_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local options="--drive --all-drives --archives --host --both --print0 --catalogs-drive --catalog --label --catalogs --forget --help --version -d -a -0 -h -V --"
    local kinds="ARC ARJ LZH DWC PAK ZIP ZOO arc arj lzh dwc pak zip zoo all none"
    # "--archives=zi" comes as three words, "--archives", "=" and "zi".
    if [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == "=" ]]; then
        cur=""
    fi
    case $prev in
    -a | --archives)
        local head="" last=$cur
        if [[ $cur == *,* ]]; then
            head=${cur%,*},
            last=${cur##*,}
        fi
        COMPREPLY=($(compgen -P "$head" -W "$kinds" -- "$last"))
        return
        ;;
    --catalog)
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
        compopt -o filenames 2>/dev/null
        return
        ;;
    --label | --forget)
        return
        ;;
    -d | --drive)
        if [[ $cur == [A-Za-z]=* ]]; then
            local IFS=$'\n'
            COMPREPLY=($(compgen -d -P "${cur:0:2}" -- "${cur:2}"))
        else
            COMPREPLY=($(compgen -W "$(printf '%s= ' {A..Z})" -- "$cur"))
        fi
        compopt -o nospace 2>/dev/null
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    # The first word that is no option is SPEC, typed by the user; folders come after it.
    local i words=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
        -a | --archives | -d | --drive | --catalog | --label | --forget) ((i++)) ;;
        -* | =) ;;
        *) ((words++)) ;;
        esac
    done
    if ((words >= 1)); then
        local IFS=$'\n'
        COMPREPLY=($(compgen -d -- "$cur"))
        compopt -o filenames 2>/dev/null
    fi
}
complete -F _tqwfind_cli tqwfind-cli
