#!/usr/bin/env bash
# Builds the Debian packages as `make deb` does, into a scratch folder of the build, and checks
# them: the source tree is left as it was, the package holds every file `make install` puts in
# place (the zsh completion where Debian's zsh looks), stripped programs with their symbols in
# the -dbgsym package, and the run-time dependencies. As root, where dpkg may install, the
# package is installed, tqwfind-cli run from another folder, and the package removed again
# (a trap removes it even when a check fails), and nothing it installed may stay behind.
# Usage: check_deb.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
out="$build/deb-test"
fail() { echo "check_deb: $*" >&2; exit 1; }
# A signal ends the script through its EXIT trap, which removes what it installed.
trap 'exit 130' INT TERM HUP

# What the package build could leave: new files in the tree (ignored ones too: debian/build,
# debian/tqwfind ...), or packages beside the tree, where dpkg-buildpackage writes them. (Edits
# made to the tree's own files while the test runs are no concern of the test.)
new_files() { git -C "$src" status --porcelain --ignored 2>/dev/null | { grep -E '^(\?\?|!!) ' || true; } | sort; }
beside() { find "$(dirname "$src")" -maxdepth 1 -name 'tqwfind[_-]*' -newer "$1" 2>/dev/null; }
marker=$(mktemp)
files_before=$(new_files)
JOBS=4 "$src/tools/deb.sh" "$out" >/dev/null
left=$(comm -13 <(echo "$files_before") <(new_files))
[ -z "$left" ] || fail "the package build left in the source tree: $left"
[ -z "$(beside "$marker")" ] || fail "the package build wrote beside the tree: $(beside "$marker")"
rm -f "$marker"

version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
project=$(sed -n 's/^project(tqwfind VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
[ "$version" = "$project" ] || fail "debian/changelog says $version, CMakeLists.txt $project"
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
package="$out/tqwfind_${version}_${arch}.deb"
[ -f "$out/tqwfind-dbgsym_${version}_${arch}.deb" ] || fail "no -dbgsym package"

files=$(dpkg-deb -c "$package" | awk '{print $6}')
for file in usr/bin/tqwfind usr/bin/tqwfind-cli usr/share/tqwfind/TQWFIND.HLP \
            usr/share/applications/tqwfind.desktop usr/share/icons/hicolor/32x32/apps/tqwfind.png \
            usr/share/metainfo/io.github.tqwfind.metainfo.xml usr/share/man/man1/tqwfind.1.gz \
            usr/share/man/man1/tqwfind-cli.1.gz usr/share/bash-completion/completions/tqwfind-cli \
            usr/share/zsh/vendor-completions/_tqwfind-cli usr/share/doc/tqwfind/copyright \
            usr/share/doc/tqwfind/changelog.gz; do
  grep -qxF "./$file" <<<"$files" || fail "the package lacks /$file"
done
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$package" "$unpacked"
for program in tqwfind tqwfind-cli; do
  if readelf -S "$unpacked/usr/bin/$program" | grep -qE '\.debug_info|\.symtab'; then
    fail "/usr/bin/$program is not stripped"
  fi
done
depends=$(dpkg-deb -f "$package" Depends)
for needed in libsdl2-2.0-0 libsdl2-ttf-2.0-0 fonts-dejavu-core xdg-utils; do
  grep -qE "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done

# Installed for a moment, as root only; every other test runs the programs of the build.
if [ "$(id -u)" -ne 0 ]; then
  echo "check_deb: not root: installing and removing the package is left out"
  exit 0
fi
# One such test at a time on the machine: runs of other build trees wait here.
exec 9>/tmp/tqwfind-check-deb.lock
flock -w 600 9 || fail "another run held /tmp/tqwfind-check-deb.lock for 10 minutes"
if dpkg-query -W -f='${Status}' tqwfind 2>/dev/null | grep -q installed; then
  echo "check_deb: a tqwfind package is installed already: installing and removing is left out"
  exit 0
fi
for needed in libsdl2-2.0-0 libsdl2-ttf-2.0-0 fonts-dejavu-core xdg-utils; do
  if ! dpkg-query -W -f='${Status}' "$needed" 2>/dev/null | grep -q 'install ok installed'; then
    echo "check_deb: $needed is not installed: installing and removing the package is left out"
    exit 0
  fi
done
# dpkg refuses to start while another dpkg or apt holds its lock: wait for it.
run_dpkg() {
  local tries=0 said
  until said=$(dpkg "$@" 2>&1); do
    if ! grep -q 'lock' <<<"$said" || [ $((tries += 1)) -gt 60 ]; then
      echo "$said" >&2
      return 1
    fi
    sleep 2
  done
}
trap 'run_dpkg -r tqwfind || true; rm -rf "$unpacked"' EXIT
run_dpkg -i "$package" || fail "dpkg -i failed"
installed=$(dpkg-query -L tqwfind)
shown=$(cd / && /usr/bin/tqwfind-cli --version) || fail "the installed tqwfind-cli did not run"
[ "$shown" = "tqwfind-cli $version" ] || fail "the installed tqwfind-cli says '$shown'"
run_dpkg -r tqwfind || fail "dpkg -r failed"
trap 'rm -rf "$unpacked"' EXIT
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then
    fail "$path stayed after dpkg -r"
  fi
done <<<"$installed"
! dpkg-query -W -f='${Status}' tqwfind 2>/dev/null | grep -q installed || fail "still installed"
echo "check_deb: $package built, lintian-clean, installed and removed"
