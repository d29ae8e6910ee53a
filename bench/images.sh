#!/usr/bin/env bash
# A search inside a CD image against the same search of the tree it was made from: an ISO of
# the benchmark tree (genisoimage, kept beside the tree in the cache) mapped as drive C:, and
# the tree itself mapped as C:, both with every archive kind ticked and the template *.*.
# Warm cache, then cold (the page cache dropped before every run; needs root). Goals, as the
# ratio of the image's time to the tree's: warm at most 1.0, cold at most 0.3 (one file read
# in order against thousands of folders and files); peak memory within 32 MiB; the same lines
# with the image drive's read-ahead off and on. NOTE: a cold search of the image cannot be
# faster than a warm one, so the cold goal holds only where the warm image search takes at most
# 0.3 of the cold tree's. Last the same cold searches on a disk of few random reads: each
# command moved into a blkio cgroup of the bench's own that bounds the reads of the disk that
# holds the image and the tree to IMAGE_DISK_IOPS a second (default 1000), as a disk whose
# seeks are slow does (needs root and the cgroup-v1 blkio controller; goal 0.3).
#
#   bench/images.sh BUILD_DIR ROOT CACHE [RUNS]      (run.sh calls it)
set -euo pipefail
build=$(cd "$1" && pwd)
root=$2
cache=$3
runs=${4:-5}
cli=$build/tqwfind-cli
tools=$build/bench
echo; echo "== A CD image of the tree against the tree: *.*, every kind ticked =="
if ! command -v genisoimage >/dev/null; then
  echo "images.sh: skipped (genisoimage is not installed)"
  exit 0
fi
iso=$cache/tree.iso
if [ ! -s "$iso" ] || [ "$root" -nt "$iso" ]; then
  # -D keeps folders deeper than eight levels where they are (it warns that this is beyond
  # the standard, which is what the disc collections of old did too).
  genisoimage -quiet -D -o "$iso.new" "$root" 2>/dev/null && mv "$iso.new" "$iso"
fi
windir=$(mktemp -d /tmp/tqwfind-bench-images.XXXXXX)
list=$(mktemp /tmp/tqwfind-bench-images-list.XXXXXX)
cgroup=
trap 'rm -rf "$windir" "$list"; [ -z "$cgroup" ] || rmdir "$cgroup" 2>/dev/null || true' EXIT
tq="WINDIR=$windir $cli --archives all"
status=0
WINDIR=$windir "$cli" --archives none --drive "C=$iso" 'NONE.XYZ' >/dev/null 2>"$windir/refusal" || status=$?
if [ "$status" -gt 1 ]; then # 0: found, 1: nothing found, 2: refused
  echo "images.sh: skipped (tqwfind-cli does not take an image as a drive: $(head -n1 "$windir/refusal"))"
  exit 0
fi

# The image drive's read-ahead workers change nothing that is found: its lines with them off
# and on, byte for byte.
if cmp -s <(WINDIR=$windir TQWFIND_READAHEAD=off "$cli" --archives all --drive "C=$iso" '*.*') \
          <(WINDIR=$windir TQWFIND_READAHEAD=on "$cli" --archives all --drive "C=$iso" '*.*'); then
  echo "  the image's lines with read-ahead off and on: the same (goal: met)"
else
  echo "  the image's lines with read-ahead off and on: they differ (goal: MISSED)"
fi

printf '%s\t%s\t%s\t%s\n' "tqwfind-cli on the ISO image" - - "$tq --drive C=$iso '*.*'" >"$list"
printf '%s\t%s\t%s\t%s\n' "tqwfind-cli on the tree" 1.0 - "$tq --drive C=$root '*.*'" >>"$list"
"$tools/measure" --runs "$runs" --rss-goal-mib 32 "$list"

drop_caches="sync && echo 3 > /proc/sys/vm/drop_caches"
if [ "${COLD:-1}" = 0 ] || ! sh -c "$drop_caches" 2>/dev/null; then
  echo; echo "== Cold cache, a CD image of the tree: skipped (COLD=0, or dropping the page cache needs root) =="
  exit 0
fi
echo; echo "== Cold cache, a CD image of the tree against the tree: *.*, every kind ticked =="
printf '%s\t%s\t%s\t%s\n' "tqwfind-cli on the ISO image" - - "$tq --drive C=$iso '*.*'" >"$list"
printf '%s\t%s\t%s\t%s\n' "tqwfind-cli on the tree" 0.3 - "$tq --drive C=$root '*.*'" >>"$list"
"$tools/measure" --runs "$runs" --rss-goal-mib 32 --before "$drop_caches" "$list"

# The disk (major:minor of the whole disk, not its partition) that holds a path, for the
# cgroup's bound; empty when it cannot be told.
disk_of() {
  local source parent
  source=$(findmnt -no SOURCE -T "$1" 2>/dev/null) || return 0
  parent=$(lsblk -no PKNAME "$source" 2>/dev/null | head -n1)
  [ -n "$parent" ] || parent=$(basename "$source")
  cat "/sys/class/block/$parent/dev" 2>/dev/null || true
}
iops=${IMAGE_DISK_IOPS:-1000}
blkio=/sys/fs/cgroup/blkio
disks=$( (disk_of "$iso"; disk_of "$root") | sort -u)
echo; echo "== Cold cache, a disk of $iops random reads a second: a CD image of the tree against the tree =="
if [ ! -w "$blkio" ] || [ -z "$disks" ] || ! mkdir "$blkio/tqwfind-bench-images-$$" 2>/dev/null; then
  echo "  skipped (needs root and the cgroup-v1 blkio controller at $blkio)"
  exit 0
fi
cgroup=$blkio/tqwfind-bench-images-$$
for disk in $disks; do
  if ! echo "$disk $iops" 2>/dev/null >"$cgroup/blkio.throttle.read_iops_device"; then
    echo "  skipped (the cgroup refuses the bound \"$disk $iops\")"
    exit 0
  fi
done
# Only the measured command enters the cgroup: its shell moves itself in, then becomes it.
into="echo \$\$ >$cgroup/cgroup.procs; exec env WINDIR=$windir $cli --archives all"
printf '%s\t%s\t%s\t%s\n' "tqwfind-cli on the ISO image" - - "$into --drive C=$iso '*.*'" >"$list"
printf '%s\t%s\t%s\t%s\n' "tqwfind-cli on the tree" 0.3 3 "$into --drive C=$root '*.*'" >>"$list"
"$tools/measure" --runs "$runs" --rss-goal-mib 32 --before "$drop_caches" "$list"
