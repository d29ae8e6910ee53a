#!/usr/bin/env bash
# The desktop program left idle in its window (under Xvfb): how often it wakes and how much
# CPU it takes, with the caret blinking in the search field and with the focus on a control
# without a caret. Wakes are counted two ways: the waits that ended by their time limit (the
# timer wakes, under strace), and every voluntary context switch (a timer wake and the frame's
# round trips to the X server), each over its own SECONDS. Goal: one timer wake per half of the blink and none between,
# and without a caret at most one a second.
#
#   bench/idle_window.sh BUILD_DIR [SECONDS]      (run under xvfb-run; run.sh does that)
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-10}
work=$(mktemp -d /tmp/tqwfind-bench-idle.XXXXXX)
pid=
cleanup() {
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/win" "$work/runtime" "$work/tree"
chmod 700 "$work/runtime"
printf '[Drives]\r\nC=%s\r\n' "$work/tree" >"$work/win/WIN.INI"
export WINDIR=$work/win XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
export TQWFIND_SCALE=1

"$build/tqwfind" 2>"$work/stderr" &
pid=$!
win=
for _ in $(seq 1 150); do
    win=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
[ -n "$win" ] || { echo "idle_window.sh: the window did not appear" >&2; exit 1; }
xdotool windowfocus --sync "$win" 2>/dev/null || true

switches() { # voluntary context switches of every thread of the program
    local total=0 n
    for status in /proc/"$pid"/task/*/status; do
        n=$(awk '/^voluntary_ctxt_switches/ { print $2 }' "$status")
        total=$((total + n))
    done
    echo "$total"
}
ticks() { awk '{ print $14 + $15 }' /proc/"$pid"/stat; }
timer_wakes() { # the waits of the program that ended by their time limit over SECONDS
    if ! command -v strace >/dev/null; then
        sleep "$seconds"
        echo -1
        return
    fi
    timeout "$seconds" strace -f -p "$pid" -e trace=poll,ppoll,select,pselect6 \
        -o "$work/trace" 2>/dev/null || true
    grep -c '= 0 (Timeout)' "$work/trace" || true
}
measure() { # LABEL HALF_MS: the program's wakes and CPU over SECONDS
    sleep 1
    local s0 c0 s1 c1 t
    s0=$(switches) c0=$(ticks)
    sleep "$seconds"
    s1=$(switches) c1=$(ticks)
    t=$(timer_wakes) # afterwards: strace's own stops would count as switches
    local hz
    hz=$(getconf CLK_TCK)
    awk -v label="$1" -v w=$((s1 - s0)) -v c=$((c1 - c0)) -v s="$seconds" -v hz="$hz" \
        -v t="$t" -v half="$2" 'BEGIN {
            printf "%-30s %5.2f switches/s  %6.3f%% CPU", label, w / s, 100 * c / hz / s
            if (t < 0) { printf "  (no strace: timer wakes not counted)\n"; exit }
            printf "  %5.2f timer wakes/s", t / s
            if (half > 0) printf ", %4.2f per half of the blink (goal 1)", t / (s * 1000 / half)
            else printf " (goal <= 1)"
            printf "\n" }'
}
measure "idle, caret blinking (530 ms)" 530
xdotool key Tab # to the first archive check box: no caret
measure "idle, focus on a check box" 0
