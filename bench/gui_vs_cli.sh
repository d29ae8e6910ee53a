#!/usr/bin/env bash
# One search with the desktop program's window shown (under Xvfb) against the same search in
# tqwfind-cli, archives off and every kind ticked: the median of RUNS paired runs of each and
# the ratio window / command line, whose goal is at most 1.2. The window's time runs from
# Enter to the end of the search; the command line's is its whole run.
#
#   bench/gui_vs_cli.sh BUILD_DIR TREE_ROOT [RUNS]      (run under xvfb-run; run.sh does that)
set -euo pipefail
build=$1
root=$2
runs=${3:-5}
gui=$build/bench/gui_search
cli=$build/tqwfind-cli
work=$(mktemp -d /tmp/tqwfind-bench-gui.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/win" "$work/runtime"
chmod 700 "$work/runtime"
printf '[Drives]\r\nC=%s\r\n' "$root" >"$work/win/WIN.INI"
export WINDIR=$work/win XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export TQWFIND_SCALE=1

preferences() { # TRUE or FALSE for every archive kind
    {
        printf "[ZO'd Aroz Adizor]\r\n"
        for kind in ARC DWC ARJ ZIP ZOO PAK LZH; do printf 'Search%s=%s\r\n' "$kind" "$1"; done
        printf 'Progress=TRUE\r\nDriveList=C\r\n'
    } >"$work/win/RIDEZUW.INI"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

compare() { # LABEL SWITCH ARCHIVES PATTERN
    local label=$1 switch=$2 archives=$3 pattern=$4
    preferences "$switch"
    : >"$work/gui" && : >"$work/cli"
    local lines_gui="" lines_cli=""
    for run in $(seq 0 "$runs"); do # run 0 warms the cache and is not counted
        local out
        out=$(timeout 600 "$gui" "$pattern")
        local start end
        start=$(date +%s.%N)
        lines_cli=$(timeout 600 "$cli" --drive "C=$root" --archives "$archives" "$pattern" | wc -l)
        end=$(date +%s.%N)
        if [ "$run" -gt 0 ]; then
            echo "${out% *}" >>"$work/gui"
            awk -v a="$start" -v b="$end" 'BEGIN { printf "%.6f\n", b - a }' >>"$work/cli"
        fi
        lines_gui=${out#* }
    done
    local g c
    g=$(median <"$work/gui")
    c=$(median <"$work/cli")
    printf '%-34s window %8.3f s  tqwfind-cli %8.3f s  ratio %5.2f  (goal <= 1.2)  lines %s / %s\n' \
        "$label" "$g" "$c" "$(awk -v g="$g" -v c="$c" 'BEGIN { print g / c }')" "$lines_gui" "$lines_cli"
}

compare "archives off, *.BAK" FALSE none '*.BAK'
compare "every kind ticked, *.PAS" TRUE all '*.PAS'
