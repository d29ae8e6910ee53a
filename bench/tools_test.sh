#!/usr/bin/env bash
# Checks the benchmark's own tools on small trees made here, so that a figure they print can be
# trusted: the floor walker on every processor finds what the single-thread walker and find
# find, and counts the tree as find does; the timer reads its goals, refuses what it cannot
# judge and writes one verdict for each goal.
#
#   bench/tools_test.sh walkers|measure BENCH_TOOLS_DIR
set -euo pipefail
what=$1
tools=$2
scratch=$(mktemp -d /tmp/tqwfind-bench-tools.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

walkers() {
  local root=$scratch/root
  # Folders nested deeper than the walkers' threads, a folder whose listing takes several
  # getdents64 calls, names in both cases, and what both walkers leave out: dot files, dot
  # folders, links to files and to folders.
  local deep=$root/deep
  for level in 1 2 3 4 5 6 7 8 9 10 11 12; do
    deep=$deep/level$level
    mkdir -p "$deep"
    : > "$deep/file$level.bak"
    : > "$deep/file$level.txt"
  done
  mkdir -p "$root/wide"
  local ext
  for i in $(seq 1 3000); do
    ext=dat
    [ $((i % 7)) != 0 ] || ext=BAK
    : > "$root/wide/a-rather-long-file-name-to-fill-the-listing-buffer-$i.$ext"
  done
  for i in $(seq 1 150); do
    mkdir -p "$root/many/f$i"
    : > "$root/many/f$i/Copy$i.Bak"
    : > "$root/many/f$i/note$i.txt"
  done
  mkdir -p "$root/.dotfolder" "$root/empty"
  : > "$root/.dotfolder/inside.bak"
  : > "$root/.hidden.bak"
  ln -s "$root/many/f1/Copy1.Bak" "$root/link.bak"
  ln -s "$root/many" "$root/linked-folder"

  find "$root" -name '.*' -prune -o -type f -iname '*.bak' -print | sort > "$scratch/expected"
  "$tools/bare_walk" "$root" '*.bak' | sort > "$scratch/single"
  "$tools/bare_walk_mt" "$root" '*.bak' | sort > "$scratch/threaded"
  [ "$(wc -l < "$scratch/expected")" -eq $((12 + 3000 / 7 + 150)) ] || fail "the tree is not as made"
  cmp -s "$scratch/expected" "$scratch/single" || fail "bare_walk differs from find"
  cmp -s "$scratch/expected" "$scratch/threaded" || {
    diff "$scratch/expected" "$scratch/threaded" | head >&2
    fail "bare_walk_mt differs from find"
  }

  local files folders
  files=$(find "$root" -name '.*' -prune -o -type f -print | wc -l)
  folders=$(find "$root" -name '.*' -prune -o -type d -print | wc -l)
  [ "$("$tools/bare_walk_mt" --count "$root")" = "$(printf 'files %d\nfolders %d' "$files" "$folders")" ] ||
    fail "bare_walk_mt --count: $("$tools/bare_walk_mt" --count "$root" | tr '\n' ' '), find: $files files, $folders folders"

  local status=0
  "$tools/bare_walk_mt" "$scratch/missing" '*' 2> "$scratch/error" || status=$?
  if [ "$status" != 2 ] || ! grep -q 'not a folder' "$scratch/error"; then
    fail "a missing root: status $status"
  fi
  # A root given as a link is walked, as bare_walk walks it.
  ln -s "$root" "$scratch/link-to-root"
  [ "$("$tools/bare_walk_mt" "$scratch/link-to-root" '*.bak' | wc -l)" = "$(wc -l < "$scratch/expected")" ] ||
    fail "bare_walk_mt does not walk a root given as a link"
}

measure() {
  local list=$scratch/list verdicts=$scratch/verdicts
  # A busy command, so that its processor time is well above zero.
  local busy="i=0; while [ \$i -lt 20000 ]; do i=\$((i + 1)); done; echo busy"
  printf '%s\t%s\t%s\t%s\n' "reference" "switches=1000000000" - "printf 'a\\nb\\n'" \
    "busy" "1000000 cpu=1000000" - "$busy" \
    "failing" - 1 "echo broken >&2; exit 3" > "$list"
  "$tools/measure" --runs 2 --files 100000 --rss-goal-mib 0.001 --verdicts "$verdicts" "$list" \
    > "$scratch/report" 2> "$scratch/errors" || fail "measure: status $?"
  cat "$scratch/report"
  grep -Eq '^  reference +[0-9.]+s +[0-9.]+s +[0-9]+ +[0-9]+ +2 ' "$scratch/report" ||
    fail "the reference's row lacks its figures or its two lines"
  grep -Eq '^  busy .* 1 +[0-9.]+ +[0-9.]+ ' "$scratch/report" || fail "the busy row lacks its ratios"
  grep -q 'failing.*(failed)' "$scratch/report" || fail "the failing command is not marked"
  grep -q 'failing: exit status 3: broken' "$scratch/errors" || fail "the failure is not told"
  cut -f1 "$verdicts" | tr '\n' ' ' > "$scratch/outcomes"
  [ "$(cat "$scratch/outcomes")" = "met met met MISSED " ] ||
    fail "verdicts: $(cat "$scratch/outcomes") (want met met met MISSED)"
  local verdict
  for verdict in $'^met\treference, context switches per 100,000 files: ' \
    $'^met\treference / busy, wall time: ' $'^met\treference / busy, processor time: ' \
    $'^MISSED\tpeak memory of reference: '; do
    grep -q "$verdict" "$verdicts" || fail "verdicts: $(cat "$verdicts")"
  done

  # Goals it cannot read or judge end it before anything runs.
  local goals status
  for goals in "cpu=fast" "0" "wall=2" "switches=5"; do
    printf '%s\t%s\t%s\t%s\n' "one" "$goals" - "touch $scratch/ran" > "$list"
    status=0
    "$tools/measure" --runs 1 "$list" > /dev/null 2> "$scratch/errors" || status=$?
    [ "$status" = 2 ] || fail "goals '$goals': status $status"
    [ ! -e "$scratch/ran" ] || fail "goals '$goals': the command ran"
    grep -Eq 'goals not understood|needs --files' "$scratch/errors" || fail "goals '$goals': $(cat "$scratch/errors")"
  done
}

case $what in
  walkers) walkers ;;
  measure) measure ;;
  *) fail "unknown check: $what" ;;
esac
echo "ok: $what"
