#!/usr/bin/env bash
# The catalogs drive against the live walk of the same volumes, on a volume set of some two
# million entries (files and members): three hard-linked copies of the scale-1 tree, whole,
# and four without their archives, so that about a third of the entries are members. The
# volumes and their catalogs are made once and kept in the cache beside the tree.
#
# Groups, each with its goal (the ratio is the catalog's time to the live walk's):
#   search of every kind, *.*, warm (0.1) and cold (0.03, the page cache dropped; needs root)
#   search of every kind with the bench's usual SPEC, *.PAS, warm (0.1)
#   a selective search (a few hundred lines): at most 50 ms warm, 0.3 s with cold catalogs
#   search time at about 0.5, 1 and 2 million entries
#   cataloguing one whole volume anew (1.2) and refreshing its unchanged catalog (0.1, and no
#   archive opened: the count of archive files opened is shown, from strace)
#   catalog bytes per entry (files, folders and members; 32) and peak memory (32 MiB)
#
#   bench/catalogs.sh BUILD_DIR TREE_ROOT CACHE [RUNS [VERDICTS]]   (run.sh calls it, with
#   the file its goals' verdicts are added to; COLD=0 leaves the cold groups out)
set -euo pipefail
build=$(cd "$1" && pwd)
tree=$2
cache=$3
runs=${4:-5}
verdicts=${5:-}
cli=$build/tqwfind-cli
measure=$build/bench/measure
set_dir=$cache/catalog-volumes
whole=(W1 W2 W3)
plain=(P1 P2 P3 P4)
# The catalog sets searched at each size, in entries: W1; W1, P1 and W2; all seven.
half=(W1)
one=(W1 P1 W2)
all=(W1 P1 W2 P2 W3 P3 P4)
selective=${CATALOG_SPEC:-ZTB924.C}
every_kind=${CATALOG_EVERY_KIND_SPEC:-*.PAS}

echo; echo "== Catalogs: a volume set of about two million entries =="
scratch=$(mktemp -d /tmp/tqwfind-bench-catalogs.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
windir=$scratch/windir
mkdir -p "$windir"

# ---- The volume set and its catalogs, made once --------------------------------------------
make_volumes() {
  rm -rf "$set_dir"
  mkdir -p "$set_dir"
  for v in "${whole[@]}" "${plain[@]}"; do
    cp -al "$tree" "$set_dir/$v"
  done
  for v in "${plain[@]}"; do
    find "$set_dir/$v" -type f \( -iname '*.zip' -o -iname '*.arc' -o -iname '*.arj' \
      -o -iname '*.lzh' \) -delete
  done
  touch "$set_dir/.complete"
}
make_catalogs() {
  rm -rf "$set_dir/data"
  for v in "${all[@]}"; do
    XDG_DATA_HOME=$set_dir/data WINDIR=$windir "$cli" --catalog "$set_dir/$v" --label "$v" \
      2>/dev/null
  done
}
if [ ! -e "$set_dir/.complete" ] || [ "$tree" -nt "$set_dir/.complete" ]; then
  echo "making the volume set in $set_dir (once)"
  make_volumes
fi
# Made again when this build cannot read them (a catalog of another format or readers).
if ! XDG_DATA_HOME=$set_dir/data WINDIR=$windir "$cli" --catalogs >/dev/null 2>&1 ||
  [ "$(XDG_DATA_HOME=$set_dir/data WINDIR=$windir "$cli" --catalogs | wc -l)" != "${#all[@]}" ]; then
  echo "cataloguing the volume set (once)"
  make_catalogs
fi

# A catalog folder holding the catalogs of the volumes named (hard links of the kept ones).
catalog_set() {
  local name=$1
  shift
  local folder=$scratch/$name/tqwfind/catalogs
  mkdir -p "$folder"
  for v in "$@"; do
    ln "$set_dir/data/tqwfind/catalogs/$v.tqwcat" "$folder/"
  done
  echo "$scratch/$name"
}
data_half=$(catalog_set half "${half[@]}")
data_one=$(catalog_set one "${one[@]}")
data_all=$(catalog_set all "${all[@]}")

# The live walk of the volumes named, each a drive from C: on.
live_drives() {
  local letters=CDEFGHIJ i=0 text=""
  for v in "$@"; do
    text+=" --drive ${letters:$i:1}=$set_dir/$v"
    i=$((i + 1))
  done
  echo "$text"
}
tq="WINDIR=$windir $cli --archives all"
live_all="$tq$(live_drives "${all[@]}")"
on_catalogs() { echo "XDG_DATA_HOME=$1 $tq --catalogs-drive"; }

# Entries of a catalog set: files, members and folders, from --catalogs and the volumes.
entries_of() {
  local data=$1 n=0 files members folders
  while IFS=$'\t' read -r label _ _ files members _; do
    folders=$(find "$set_dir/$label" -type d | wc -l)
    n=$((n + ${files%% *} + ${members%% *} + folders))
  done < <(XDG_DATA_HOME=$data WINDIR=$windir "$cli" --catalogs)
  echo "$n"
}
bytes_of() { du -bc "$1"/tqwfind/catalogs/*.tqwcat | tail -n1 | cut -f1; }
n_all=$(entries_of "$data_all")
members_all=$(XDG_DATA_HOME=$data_all WINDIR=$windir "$cli" --catalogs |
  awk -F'\t' '{ split($5, m, " "); n += m[1] } END { print n }')
bytes_all=$(bytes_of "$data_all")
awk -v n="$n_all" -v m="$members_all" -v b="$bytes_all" 'BEGIN {
  printf "volume set: %d entries, %d of them members (%.0f%%)\n", n, m, 100 * m / n
  printf "catalog bytes: %d, %.1f per entry (goal 32: %s)\n", b, b / n, b / n <= 32 ? "met" : "MISSED" }'

list=$scratch/list
begin() { echo; echo "== $1 =="; : >"$list"; group=$1; }
add() { printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$list"; } # LABEL GOAL MOST-RUNS COMMAND
finish() {
  if [ -n "$verdicts" ]; then
    printf '#\t%s\n' "$group" >>"$verdicts"
    set -- --verdicts "$verdicts" "$@"
  fi
  "$measure" --runs "$runs" --rss-goal-mib 32 "$@" "$list"
}
drop_caches="sync && echo 3 > /proc/sys/vm/drop_caches"
can_drop() { [ "${COLD:-1}" != 0 ] && sh -c "$drop_caches" 2>/dev/null; }

# The median wall time of a command over the runs, against a goal in seconds; with "cold",
# the page cache dropped before each run.
absolute() {
  local label=$1 goal=$2 mode=$3 command=$4 times=() start end
  for _ in $(seq "$runs"); do
    [ "$mode" = cold ] && sh -c "$drop_caches"
    start=$EPOCHREALTIME
    sh -c "$command" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk -v label="$label" -v goal="$goal" '
    { t[NR] = $1 } END { m = t[int((NR + 1) / 2)]
      printf "  %-50s %8.3f s (goal %.3f s: %s)\n", label, m, goal, m <= goal ? "met" : "MISSED" }'
}

# ---- Searching -----------------------------------------------------------------------------
begin "Catalogs drive against the live walk, every kind, warm: *.*"
add "catalogs drive, $n_all entries" - - "$(on_catalogs "$data_all") '*.*'"
add "live walk of the same volumes" 0.1 - "$live_all '*.*'"
finish

# Every line of *.* costs its own output; a SPEC of the usual kind finds far fewer, so this
# group shows what the catalog itself costs against the walk.
begin "Catalogs drive against the live walk, every kind, warm: $every_kind ($(sh -c "$(on_catalogs "$data_all") '$every_kind'" | wc -l) lines)"
add "catalogs drive, $n_all entries" - - "$(on_catalogs "$data_all") '$every_kind'"
add "live walk of the same volumes" 0.1 - "$live_all '$every_kind'"
finish

if can_drop; then
  begin "Catalogs drive against the live walk, every kind, cold: *.*"
  add "catalogs drive, cold" - - "$(on_catalogs "$data_all") '*.*'"
  add "live walk of the same volumes, cold" 0.03 3 "$live_all '*.*'"
  finish --before "$drop_caches"
else
  echo; echo "== Catalogs drive, cold: skipped (dropping the page cache needs root, or COLD=0) =="
fi

begin "A selective search: $selective ($(sh -c "$(on_catalogs "$data_all") '$selective'" | wc -l) lines)"
absolute "catalogs drive, warm" 0.050 warm "$(on_catalogs "$data_all") '$selective'"
can_drop && absolute "catalogs drive, catalog files cold" 0.300 cold \
  "$(on_catalogs "$data_all") '$selective'"

begin "Search time by size, every kind: *.*"
for set in half one all; do
  data_var=data_$set
  data=${!data_var}
  add "catalogs drive, $(entries_of "$data") entries" - - "$(on_catalogs "$data") '*.*'"
done
finish

# ---- Cataloguing and refreshing ------------------------------------------------------------
# One whole volume, W1, catalogued into a scratch catalog folder.
making="XDG_DATA_HOME=$scratch/making WINDIR=$windir $cli"
live_w1="$tq --drive C=$set_dir/W1 '*.*'"
begin "Cataloguing a volume anew, against its live walk"
add "tqwfind-cli --catalog, anew" - - \
  "$making --forget NEW 2>/dev/null; $making --catalog $set_dir/W1 --label NEW"
add "live walk of the volume" 1.2 - "$live_w1"
finish

sh -c "$making --catalog $set_dir/W1 --label AGAIN" 2>/dev/null
begin "Refreshing the unchanged catalog of the volume, against its live walk"
add "tqwfind-cli --catalog, unchanged" - - "$making --catalog $set_dir/W1 --label AGAIN"
add "live walk of the volume" 0.1 - "$live_w1"
finish
strace -f -e trace=open,openat -o "$scratch/opens" \
  sh -c "$making --catalog $set_dir/W1 --label AGAIN" 2>"$scratch/closing" || true
opened=$(grep -c -i -E '\.(zip|arc|arj|lzh|pak|zoo|dwc)", ' "$scratch/opens" || true)
echo "  refreshing opened $opened archive files (goal 0: $([ "$opened" = 0 ] && echo met || echo MISSED))"
echo "  its closing line: $(tail -n1 "$scratch/closing")"
