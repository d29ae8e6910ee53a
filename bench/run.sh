#!/usr/bin/env bash
# Runs the benchmarks: tqwfind-cli side by side with find, fd, zipinfo, ugrep and lsar, and
# with the bare walkers, on a generated tree with a warm cache, then with a cold one (the page
# cache dropped before every run; needs root). Prints each median, the ratio of tqwfind-cli's
# time to each other command's with the goal it has, and the peak memory; then how soon a
# walk stopped in its middle lets go of its read-ahead workers and ends; then the warm groups
# that hold the search's goals on the larger trees; last, how many goals were met.
#
#   bench/run.sh BUILD_DIR            (environment: SCALE=1, RUNS=5, TQW_BENCH_CACHE,
#                                      COLD=0 to leave out the cold-cache groups and stop
#                                      walks on a warm cache, STOP_RUNS=10,
#                                      LARGE_SCALES="2 8", RUNS_LARGE=3, LARGE=0 to leave
#                                      out the larger trees, COLD_LARGE="8": the large
#                                      scales that have cold groups too,
#                                      IMAGE_DISK_IOPS=1000: the image group's disk of
#                                      few random reads)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
scale=${SCALE:-1}
runs=${RUNS:-5}
cache=${TQW_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tqwfind-bench}/scale-$scale
cli=$build/tqwfind-cli
tools=$build/bench
for program in "$cli" "$tools/make_tree" "$tools/bare_walk" "$tools/bare_walk_mt" \
  "$tools/bare_zipwalk" "$tools/measure" "$tools/stop_time"; do
  [ -x "$program" ] || { echo "run.sh: $program is missing; build the target bench_all" >&2; exit 2; }
done
fd=$(command -v fdfind || command -v fd || true)

# The files of a tree (regular files on the disk, not members), counted once by the floor
# walker and kept beside it: context switches are given per 100,000 of them.
tree_files() { # CACHE
  local count=$1/files.count
  if [ ! -s "$count" ] || [ "$1/.complete" -nt "$count" ]; then
    "$tools/bare_walk_mt" --count "$1/root" | awk '$1 == "files" { print $2 }' > "$count.new"
    mv "$count.new" "$count"
  fi
  cat "$count"
}

echo "Benchmark tree, scale $scale: $cache"
"$tools/make_tree" "$scale" "$cache"
root=$cache/root
files=$(tree_files "$cache")

# tqwfind-cli runs with preferences of its own (a fresh Windows directory, so every switch
# has its default) and never beside another copy's files.
windir=$(mktemp -d /tmp/tqwfind-bench-windir.XXXXXX)
list=$(mktemp /tmp/tqwfind-bench-commands.XXXXXX)
verdicts=$(mktemp /tmp/tqwfind-bench-verdicts.XXXXXX)
trap 'rm -rf "$windir" "$list" "$verdicts"' EXIT
tq="WINDIR=$windir $cli --drive C=$root"
jobs=$(nproc)

# A group of commands timed side by side; the first is the reference.
begin() { echo; echo "== $1 =="; : > "$list"; group=$1; }
# LABEL GOALS MOST-RUNS COMMAND. GOALS: '-', or apart by blanks: a bare number, the most the
# ratio of wall times reference/this may be; cpu=R, the same for processor times; switches=N,
# the most context switches this command may make per 100,000 files (see bench/measure.cpp).
add() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >> "$list"; }
measure() {
  printf '#\t%s\n' "$group" >> "$verdicts"
  "$tools/measure" --rss-goal-mib 32 --files "$files" --verdicts "$verdicts" "$@" "$list"
}
finish() { measure --runs "$runs"; }
pas="grep '\\.PAS\$'"

begin "Plain search, archives off: *.BAK"
add "tqwfind-cli --archives none" - - "$tq --archives none '*.BAK'"
add "find -iname" 0.9 - "find $root -iname '*.bak'"
add "find -printf ''" - - "find $root -printf ''"
add "fd -u -j1 -g -i" - - "$fd -u -j1 -g -i '*.bak' $root"
add "bare readdir walk" 1.0 - "$tools/bare_walk $root '*.bak'"
add "bare getdents64 walk, all threads" - - "$tools/bare_walk_mt $root '*.bak'"
finish

begin "ZIP member search: *.PAS"
add "tqwfind-cli --archives zip" - - "$tq --archives zip '*.PAS'"
add "find | xargs -n1 zipinfo -1 | grep" 0.1 1 "find $root -iname '*.zip' -print0 | xargs -0 -n1 zipinfo -1 | $pas"
add "the same on $jobs processes" - 1 "find $root -iname '*.zip' -print0 | xargs -0 -n1 -P$jobs sh -c 'zipinfo -1 \"\$0\" | $pas; exit 0'"
add "ugrep -z, all threads" 1.0 - "ugrep -z -l -r -g '*.PAS' '' $root"
add "ugrep -z -J1" - 1 "ugrep -z -l -r -J1 -g '*.PAS' '' $root"
add "lsar loop over the ZIPs" - 1 "find $root -iname '*.zip' -print0 | xargs -0 -n1 lsar | $pas"
add "bare walk + ZIP local headers" 1.5 - "$tools/bare_zipwalk $root '*.PAS'"
finish

begin "ARC, ARJ and LZH member search: *.PAS"
add "tqwfind-cli --archives arc,arj,lzh" - - "$tq --archives arc,arj,lzh '*.PAS'"
add "lsar loop over ARC, ARJ, LZH" - 1 "find $root \\( -iname '*.arc' -o -iname '*.arj' -o -iname '*.lzh' \\) -print0 | xargs -0 -n1 lsar | $pas"
finish

begin "Every kind ticked: *.PAS"
add "tqwfind-cli --archives all" - - "$tq --archives all '*.PAS'"
add "bare walk + ZIP local headers" 1.5 - "$tools/bare_zipwalk $root '*.PAS'"
finish

# The desktop program's window shown under Xvfb against tqwfind-cli, when both are there.
if [ -x "$build/bench/gui_search" ] && command -v xvfb-run >/dev/null; then
  echo; echo "== The window shown against tqwfind-cli =="
  xvfb-run -a -s "-screen 0 1024x768x24" "$(dirname "$0")/gui_vs_cli.sh" "$build" "$root" "$runs"
fi

# The desktop program left idle: its wakes and CPU while the caret blinks and while none does.
if [ -x "$build/tqwfind" ] && command -v xvfb-run >/dev/null; then
  echo; echo "== The window left idle =="
  xvfb-run -a -s "-screen 0 1024x768x24" "$(dirname "$0")/idle_window.sh" "$build"
fi

# ---- Cold cache ----------------------------------------------------------------------------
# The first search after a boot: before every run of every command the dirty pages are written
# and the page cache, dentries and inodes dropped, so each run reads the tree from the disk.
# tqwfind-cli (read-ahead as the disk asks, and forced off and on) is paired with the
# multi-threaded tools and with the bare single-thread walkers.
drop_caches="sync && echo 3 > /proc/sys/vm/drop_caches"
finish_cold() { measure --runs "$runs" --before "$drop_caches"; }

cold_groups() {
  if ! sh -c "$drop_caches" 2>/dev/null; then
    echo; echo "== Cold cache: skipped (dropping the page cache needs root) =="
    return
  fi
  begin "Cold cache, plain search, archives off: *.BAK"
  add "tqwfind-cli --archives none" - - "$tq --archives none '*.BAK'"
  add "the same, read-ahead off" - - "TQWFIND_READAHEAD=off $tq --archives none '*.BAK'"
  add "the same, read-ahead on" - - "TQWFIND_READAHEAD=on $tq --archives none '*.BAK'"
  add "fd -u -g -i, all threads" 1.0 - "$fd -u -g -i '*.bak' $root"
  add "bare readdir walk" - - "$tools/bare_walk $root '*.bak'"
  finish_cold

  # ugrep stops early when its output is /dev/null: here it goes to a pipe.
  begin "Cold cache, ZIP member search: *.PAS"
  add "tqwfind-cli --archives zip" - - "$tq --archives zip '*.PAS'"
  add "the same, read-ahead off" - - "TQWFIND_READAHEAD=off $tq --archives zip '*.PAS'"
  add "the same, read-ahead on" - - "TQWFIND_READAHEAD=on $tq --archives zip '*.PAS'"
  add "ugrep -z, all threads, to a pipe" 0.7 - "ugrep -z -l -r -g '*.PAS' '' $root | cat"
  add "bare walk + ZIP local headers" - - "$tools/bare_zipwalk $root '*.PAS'"
  finish_cold

  begin "Cold cache, every kind ticked: *.PAS"
  add "tqwfind-cli --archives all" - - "$tq --archives all '*.PAS'"
  add "the same, read-ahead off" - - "TQWFIND_READAHEAD=off $tq --archives all '*.PAS'"
  add "the same, read-ahead on" - - "TQWFIND_READAHEAD=on $tq --archives all '*.PAS'"
  add "bare walk + ZIP local headers" 0.5 - "$tools/bare_zipwalk $root '*.PAS'"
  add "bare readdir walk" - - "$tools/bare_walk $root '*.PAS'"
  finish_cold
}
[ "${COLD:-1}" = 0 ] || cold_groups

# ---- Stopping a walk in its middle ---------------------------------------------------------
# Ctrl+C in tqwfind-cli, and Esc and Alt+F4 in the window under Xvfb, with the read-ahead
# workers forced on: from the stop to the last worker gone and to the program's end (goal:
# under 50 ms), on a cold cache when it can be dropped.
echo; echo "== Stopping a walk in its middle, read-ahead on =="
stop_options=()
[ "${COLD:-1}" = 0 ] && stop_options=(--warm)
"$tools/stop_time" "${stop_options[@]}" cli "$build" "$root" "${STOP_RUNS:-10}"
if [ -x "$build/tqwfind" ] && command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  xvfb-run -a -s "-screen 0 1024x768x24" \
    "$tools/stop_time" "${stop_options[@]}" window "$build" "$root" "${STOP_RUNS:-10}"
fi

# ---- Read-ahead on a warm cache ------------------------------------------------------------
# By default (with four processors or more the workers list ahead on a warm cache too), with
# read-ahead off (the walk alone) and forced on.
begin "Warm cache, read-ahead: *.BAK, archives off"
add "tqwfind-cli --archives none" - - "$tq --archives none '*.BAK'"
add "the same, read-ahead off" - - "TQWFIND_READAHEAD=off $tq --archives none '*.BAK'"
add "the same, read-ahead on" - - "TQWFIND_READAHEAD=on $tq --archives none '*.BAK'"
add "bare readdir walk" 1.0 - "$tools/bare_walk $root '*.bak'"
finish

# ---- Catalogs ------------------------------------------------------------------------------
# The catalogs drive against the live walk on a volume set of two million entries, cataloguing
# and refreshing (bench/catalogs.sh); its goals are counted with the others'.
"$(dirname "$0")/catalogs.sh" "$build" "$root" "$cache" "$runs" "$verdicts"

# The engine alone (walk and readers inside one process, no process start-up), when built.
if [ -x "$tools/bench_engine" ]; then
  echo; echo "== The engine alone =="
  "$tools/bench_engine" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
fi

# A CD image of the tree against the tree (skipped while tqwfind-cli takes no image as a drive).
"$(dirname "$0")/images.sh" "$build" "$root" "$cache" "$runs"

# ---- Larger trees --------------------------------------------------------------------------
# The warm groups that hold the search's goals on trees of 400,000 and 1.6 million files
# (scales 2 and 8, built once into the cache as the first), RUNS_LARGE rounds each: the plain
# search against fd and the floor walker on every processor, every kind ticked against
# ugrep -z on the ZIP members, and the processor time and context switches that the read-ahead
# workers cost (by default and forced on) against the walk alone.
large_groups() { # SCALE
  local cache=${TQW_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tqwfind-bench}/scale-$1
  echo; echo "Benchmark tree, scale $1: $cache"
  "$tools/make_tree" "$1" "$cache"
  local root=$cache/root
  local tq="WINDIR=$windir $cli --drive C=$root"
  files=$(tree_files "$cache")
  local runs=${RUNS_LARGE:-3}

  begin "Scale $1 ($files files), warm plain search, archives off: *.BAK"
  add "tqwfind-cli --archives none" "switches=1000" - "$tq --archives none '*.BAK'"
  add "fd -u -g -i, all threads" 0.25 - "$fd -u -g -i '*.bak' $root"
  add "bare getdents64 walk, all threads" 5 - "$tools/bare_walk_mt $root '*.bak'"
  add "the same, read-ahead off" "cpu=1.3" - "TQWFIND_READAHEAD=off $tq --archives none '*.BAK'"
  finish

  begin "Scale $1 ($files files), warm plain search, read-ahead on: *.BAK"
  add "tqwfind-cli, read-ahead on" "switches=1000" - "TQWFIND_READAHEAD=on $tq --archives none '*.BAK'"
  add "the same, read-ahead off" "cpu=1.3" - "TQWFIND_READAHEAD=off $tq --archives none '*.BAK'"
  finish

  begin "Scale $1 ($files files), warm every kind ticked: *.PAS"
  add "tqwfind-cli --archives all" "switches=1000" - "$tq --archives all '*.PAS'"
  add "ugrep -z, all threads" 0.3 - "ugrep -z -l -r -g '*.PAS' '' $root"
  add "the same, read-ahead off" "cpu=1.3" - "TQWFIND_READAHEAD=off $tq --archives all '*.PAS'"
  finish

  begin "Scale $1 ($files files), warm every kind ticked, read-ahead on: *.PAS"
  add "tqwfind-cli -a all, read-ahead on" "switches=1000" - "TQWFIND_READAHEAD=on $tq --archives all '*.PAS'"
  add "the same, read-ahead off" "cpu=1.3" - "TQWFIND_READAHEAD=off $tq --archives all '*.PAS'"
  finish

  # The first tree's cold groups against fd and ugrep -z, on this one when COLD_LARGE names
  # its scale (by default the largest only: every run reads the whole tree from the disk). The
  # goals are what the search reached on the largest tree so far, so that it does not fall back.
  case " ${COLD_LARGE-8} " in *" $1 "*) ;; *) return ;; esac
  if [ "${COLD:-1}" = 0 ] || ! sh -c "$drop_caches" 2>/dev/null; then
    echo; echo "== Scale $1, cold cache: skipped (COLD=0, or dropping the page cache needs root) =="
    return
  fi
  begin "Scale $1 ($files files), cold cache, plain search, archives off: *.BAK"
  add "tqwfind-cli --archives none" - - "$tq --archives none '*.BAK'"
  add "fd -u -g -i, all threads" 0.42 - "$fd -u -g -i '*.bak' $root"
  add "bare getdents64 walk, all threads" - - "$tools/bare_walk_mt $root '*.bak'"
  finish_cold
  begin "Scale $1 ($files files), cold cache, ZIP member search: *.PAS"
  add "tqwfind-cli --archives zip" - - "$tq --archives zip '*.PAS'"
  add "ugrep -z, all threads, to a pipe" 0.24 - "ugrep -z -l -r -g '*.PAS' '' $root | cat"
  finish_cold
}
if [ "${LARGE:-1}" != 0 ]; then
  for large in ${LARGE_SCALES-2 8}; do
    large_groups "$large"
  done
fi

# ---- Goals ---------------------------------------------------------------------------------
echo; echo "== Goals of the timed groups =="
# Every goal that was missed, under its group, then how many were met.
awk -F'\t' '$1 == "#" { group = $2; told = 0 } $1 == "met" { met++ }
  $1 == "MISSED" { missed++; if (!told) print "  " group; told = 1; print "    MISSED: " $2 }
  END { printf "  %d of %d goals met\n", met, met + missed }' "$verdicts"
