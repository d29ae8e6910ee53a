#!/usr/bin/env bash
# Fuzzes every archive reader briefly under AddressSanitizer and UBSan, each seeded with all
# the archive fixtures (a reader must survive any kind's bytes). Exits nonzero when a target
# crashes, hangs, leaks or lists more members than its input could hold.
#
# Usage: tools/fuzz.sh BUILD_DIR   (a build with -DTQW_SANITIZE=ON, made with clang)
# TQW_FUZZ_SECONDS sets each target's time (default 20).
set -euo pipefail
build="$(cd "${1:?usage: tools/fuzz.sh BUILD_DIR}" && pwd)"
seconds="${TQW_FUZZ_SECONDS:-20}"
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
kinds=(zip arc pak lzh zoo dwc arj)

for kind in "${kinds[@]}"; do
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

failed=()
for kind in "${kinds[@]}"; do
    corpus="$work/corpus-$kind"
    mkdir -p "$corpus"
    log="$work/$kind.log"
    printf 'fuzz_%s: %ss ... ' "$kind" "$seconds"
    if "$build/fuzz_$kind" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$build/fuzz-artifacts/$kind-" "$corpus" "$seeds" >"$log" 2>&1; then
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
