#!/usr/bin/env bash
# Fuzzes every archive reader and image reader briefly under AddressSanitizer and UBSan, each
# archive reader seeded with all the archive fixtures (a reader must survive any kind's bytes),
# each image reader (and the image drive over them all) with small images made here by the real
# tools. Exits nonzero when a target crashes, hangs, leaks or lists more members (entries) than
# its input could hold.
#
# Usage: tools/fuzz.sh BUILD_DIR   (a build with -DTQW_SANITIZE=ON, made with clang)
# TQW_FUZZ_SECONDS sets each target's time (default 20).
set -euo pipefail
build="$(cd "${1:?usage: tools/fuzz.sh BUILD_DIR}" && pwd)"
seconds="${TQW_FUZZ_SECONDS:-20}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
kinds=(zip arc pak lzh zoo dwc arj)
# The image readers, each seeded with small images the real tools make here.
image_kinds=(iso9660 fat rawcd imagedrive)

for kind in "${kinds[@]}" "${image_kinds[@]}"; do
    if [ ! -x "$build/fuzz_$kind" ]; then
        echo "tools/fuzz.sh: $build/fuzz_$kind is missing (configure with clang and -DTQW_SANITIZE=ON)" >&2
        exit 1
    fi
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
seeds="$work/seeds"
mkdir -p "$seeds" "$build/fuzz-artifacts"
cp "$source_dir"/tests/search/fixtures/*.{zip,arc,lzh,arj} "$seeds"/
"$build/fuzz_seeds" "$seeds"

# Image seeds: an ISO with Joliet and Rock Ridge names and a folder, its raw sectors and a CUE
# sheet, a 160K floppy and a small MBR disk around a FAT partition.
tree="$work/tree"
mkdir -p "$tree/DOCS" "$work/seeds-iso9660" "$work/seeds-fat" "$work/seeds-rawcd"
printf 'read me\n' >"$tree/README.TXT"
printf 'in a folder\n' >"$tree/DOCS/Long Name.text"
export MTOOLS_SKIP_CHECK=1
(
    cd "$work"
    genisoimage -quiet -J -R -o seeds-iso9660/cd.iso tree
    python3 "$source_dir/tests/images/make_bincue.py" seeds-iso9660/cd.iso seeds-rawcd/cd.bin mode1
    python3 "$source_dir/tests/images/make_bincue.py" seeds-iso9660/cd.iso seeds-rawcd/cd2.bin mode2
    printf 'FILE "cd.bin" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n' >seeds-rawcd/cd.cue
    mkfs.fat -C seeds-fat/fd.img 160 >/dev/null
    mcopy -i seeds-fat/fd.img -s tree/README.TXT tree/DOCS ::
    truncate -s 200K seeds-fat/disk.img
    mkfs.fat --offset 32 seeds-fat/disk.img 160 >/dev/null
    mcopy -i seeds-fat/disk.img@@16K -s tree/README.TXT tree/DOCS ::
    printf '\x01\0\0\0\x20\0\0\0\x40\x01\0\0' |
        dd of=seeds-fat/disk.img bs=1 seek=450 conv=notrunc status=none
    printf '\x55\xaa' | dd of=seeds-fat/disk.img bs=1 seek=510 conv=notrunc status=none
    # The image drive takes every kind of image that is one file.
    mkdir -p seeds-imagedrive
    cp seeds-iso9660/cd.iso seeds-rawcd/cd.bin seeds-fat/fd.img seeds-fat/disk.img seeds-imagedrive/
) >"$work/seeds.log" 2>&1 || { cat "$work/seeds.log" >&2; echo "tools/fuzz.sh: the image seeds could not be made" >&2; exit 1; }

failed=()
for kind in "${kinds[@]}" "${image_kinds[@]}"; do
    kind_seeds="$seeds"
    if [ -d "$work/seeds-$kind" ]; then
        kind_seeds="$work/seeds-$kind"
    fi
    corpus="$work/corpus-$kind"
    mkdir -p "$corpus"
    log="$work/$kind.log"
    printf 'fuzz_%s: %ss ... ' "$kind" "$seconds"
    if "$build/fuzz_$kind" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$kind-" "$corpus" "$kind_seeds" >"$log" 2>&1; then
        grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | sed 's/.*: */runs /' || echo ok
    else
        echo FAILED
        tail -n 60 "$log" >&2
        failed+=("$kind")
    fi
done

# The catalog reader, seeded with a catalog of the archive fixtures that tqwfind-cli makes.
catalog_seeds="$work/catalog-seeds"
mkdir -p "$catalog_seeds" "$work/catalog-corpus" "$work/home" "$work/win"
if HOME="$work/home" XDG_DATA_HOME="$work/data" WINDIR="$work/win" \
    "$build/tqwfind-cli" --catalog "$source_dir/tests/search/fixtures" --label SEED >/dev/null 2>&1; then
    cp "$work/data/tqwfind/catalogs/SEED.tqwcat" "$catalog_seeds"/
fi
printf 'fuzz_catalog: %ss ... ' "$seconds"
if "$build/fuzz_catalog" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/fuzz-artifacts/catalog-" "$work/catalog-corpus" "$catalog_seeds" >"$work/catalog.log" 2>&1; then
    grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/catalog.log" | sed 's/.*: */runs /' || echo ok
else
    echo FAILED
    tail -n 60 "$work/catalog.log" >&2
    failed+=(catalog)
fi

if [ ${#failed[@]} -ne 0 ]; then
    echo "tools/fuzz.sh: failed: ${failed[*]} (inputs in $build/fuzz-artifacts)" >&2
    exit 1
fi
