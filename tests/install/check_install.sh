#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks that every file arrived where a Linux
# desktop finds it: the two programs, the help file in the data folder the help engine reads,
# a menu entry that desktop-file-validate accepts, and the icon as a sound 32x32 PNG.
# Usage: check_install.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1
prefix=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
fail() { echo "check_install: $*" >&2; exit 1; }

DESTDIR="$dest" cmake --install "$build" >/dev/null
root="$dest$prefix"

for file in bin/tqwfind bin/tqwfind-cli share/tqwfind/TQWFIND.HLP \
            share/applications/tqwfind.desktop share/icons/hicolor/32x32/apps/tqwfind.png \
            share/metainfo/io.github.tqwfind.metainfo.xml share/man/man1/tqwfind.1; do
  [ -f "$root/$file" ] || fail "$file was not installed under $prefix"
done
for program in tqwfind tqwfind-cli; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is not executable"
done
cmp -s "$build/TQWFIND.HLP" "$root/share/tqwfind/TQWFIND.HLP" || fail "TQWFIND.HLP differs"
# The help engine was built to look in the data folder the file went to.
grep -qaF "$prefix/share/tqwfind" "$root/bin/tqwfind" || fail "tqwfind does not name $prefix/share/tqwfind"

entry="$root/share/applications/tqwfind.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qxF "Exec=$prefix/bin/tqwfind" "$entry" || fail "the entry does not start $prefix/bin/tqwfind"
grep -qxF "Icon=tqwfind" "$entry" || fail "the entry does not name the icon"
grep -qE '^Keywords=(.*;)?tqwfind;' "$entry" || fail "the entry's keywords lack tqwfind"

# Software centres list the program from its metadata, which names the entry it launches.
metainfo="$root/share/metainfo/io.github.tqwfind.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >/dev/null || fail "appstreamcli refused the metadata"
grep -qF '<launchable type="desktop-id">tqwfind.desktop</launchable>' "$metainfo" ||
  fail "the metadata launches no entry"
# The desktop program's manual page renders without a warning.
[ -z "$(groff -man -ww -z "$root/share/man/man1/tqwfind.1" 2>&1)" ] || fail "groff warns on tqwfind.1"

# An independent PNG reader: every chunk's CRC, the header, and the inflated pixels.
python3 - "$root/share/icons/hicolor/32x32/apps/tqwfind.png" <<'PY' || fail "the icon is no sound PNG"
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
at, chunks = 8, {}
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
    assert zlib.crc32(kind + body) == crc, kind
    chunks[kind] = chunks.get(kind, b"") + body
    at += 12 + length
width, height, depth, colour = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
assert (width, height, depth, colour) == (32, 32, 8, 6), "header"
pixels = zlib.decompress(chunks[b"IDAT"])
assert len(pixels) == 32 * (1 + 32 * 4), "size"
alpha = [pixels[y * 129 + 1 + x * 4 + 3] for y in range(32) for x in range(32)]
assert alpha[0] == 0 and 255 in alpha, "transparency"
PY

# The installed front end runs: without a name to search for it answers with its usage.
status=0
"$root/bin/tqwfind-cli" >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "tqwfind-cli without arguments answered $status, not 2"
echo "check_install: every file in place under $prefix"
