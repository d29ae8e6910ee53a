#!/usr/bin/env bash
# Builds the Debian packages of tqwfind (the programs, and their debug symbols in a -dbgsym
# package) with dpkg-buildpackage from a copy of the source tree, so the tree itself stays as
# it was, then checks them with lintian and the metadata with appstreamcli.
# Usage: tools/deb.sh OUTDIR      the packages land in OUTDIR (make deb: build/deb)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$src/build/deb}")
stage="$out/tqwfind"
fail() { echo "deb: $*" >&2; exit 1; }

rm -rf "$stage"
rm -f "$out"/tqwfind*.deb "$out"/tqwfind_*.changes "$out"/tqwfind_*.buildinfo
mkdir -p "$stage"
# The files of the tree: in a git checkout those tracked or not ignored, else all but builds.
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -xf - -C "$stage"
else
  tar -C "$src" --exclude=./build --exclude='./build-*' -cf - . | tar -xf - -C "$stage"
fi

log="$out/build.log"
if ! (cd "$stage" && DEB_BUILD_OPTIONS="parallel=${JOBS:-$(nproc)}" \
      dpkg-buildpackage -b -us -uc >"$log" 2>&1); then
  tail -n 40 "$log" >&2
  fail "dpkg-buildpackage failed (the whole log: $log)"
fi
version=$(dpkg-parsechangelog -l "$stage/debian/changelog" -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
package="$out/tqwfind_${version}_${arch}.deb"
[ -f "$package" ] || fail "no $package was made"

appstreamcli validate --no-net \
  "$stage/debian/tqwfind/usr/share/metainfo/io.github.tqwfind.metainfo.xml" >/dev/null ||
  fail "appstreamcli refused the metadata"
# (lintian's own notice that it runs as root is left out)
lintian --fail-on error "$out"/tqwfind*_"${version}"_"${arch}".deb 2> >(grep -v 'root privileges' >&2) ||
  fail "lintian reports errors"
rm -rf "$stage"
ls "$out"/tqwfind*_"${version}"_"${arch}".deb
