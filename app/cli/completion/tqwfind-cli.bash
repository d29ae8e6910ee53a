# bash completion for tqwfind-cli: options, archive kinds and ZIP container extensions (in
# comma lists), drive letters, and folders after SPEC.

# Whether word i is -d or --drive, also as "--drive" and "=" (its value after an "=").
_tqwfind_cli_is_drive_option() {
    local i=$1
    [[ ${COMP_WORDS[i]} == "=" ]] && ((i--))
    [[ ${COMP_WORDS[i]} == -d || ${COMP_WORDS[i]} == --drive ]]
}

_tqwfind_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local options="--drive --all-drives --archives --zip-names --host --both --print0 --json --codepage --catalogs-drive --catalog --label --catalogs --forget --help --version -d -a -0 -h -V --"
    local kinds="ARC ARJ LZH DWC PAK ZIP ZOO arc arj lzh dwc pak zip zoo all none"
    local containers="common none jar war ear whl egg apk aar epub docx xlsx pptx odt ods odp odg xpi cbz nupkg vsix kmz 3mf ipa"
    # Bash splits words at "=": "-d C=/us" comes as "-d", "C", "=" and "/us", and "-d C=" as
    # "-d", "C" and "=". The folder after such a drive letter is completed as it stands.
    local letter=$((COMP_CWORD - 1)) folder=$cur prefix=""
    if [[ $cur == "=" ]]; then
        folder="" prefix="="
    elif [[ $prev == "=" ]]; then
        letter=$((COMP_CWORD - 2))
    fi
    if [[ ($cur == "=" || $prev == "=") && $letter -ge 2 && ${COMP_WORDS[letter]} == [A-Za-z] ]] &&
        _tqwfind_cli_is_drive_option $((letter - 1)); then
        local IFS=$'\n'
        COMPREPLY=($(compgen -d -P "$prefix" -- "$folder"))
        compopt -o filenames -o nospace 2>/dev/null
        return
    fi
    # "--archives=zi" comes as three words, "--archives", "=" and "zi".
    if [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == "=" ]]; then
        cur=""
    fi
    case $prev in
    -a | --archives | --zip-names)
        local head="" last=$cur words=$kinds
        [[ $prev == --zip-names ]] && words=$containers
        if [[ $cur == *,* ]]; then
            head=${cur%,*},
            last=${cur##*,}
        fi
        COMPREPLY=($(compgen -P "$head" -W "$words" -- "$last"))
        return
        ;;
    --codepage)
        COMPREPLY=($(compgen -W "1252 437 850 852 866 932" -- "$cur"))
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
        -a | --archives | -d | --drive)
            ((i++))
            if [[ ${COMP_WORDS[i]} == "=" ]]; then ((i++)); fi        # --drive=C
            if [[ ${COMP_WORDS[i + 1]} == "=" ]]; then ((i += 2)); fi # C=/usr
            ;;
        --codepage | --zip-names | --catalog | --label | --forget)
            ((i++))
            if [[ ${COMP_WORDS[i]} == "=" ]]; then ((i++)); fi # --codepage=437
            ;;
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
