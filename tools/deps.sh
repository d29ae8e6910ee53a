#!/usr/bin/env bash
# Installs the Debian packages the build, the tests or the benchmarks need, when missing.
# Usage: tools/deps.sh build|run|test|bench|deb
set -euo pipefail
want=(cmake ninja-build g++ clang pkg-config libgtest-dev libgmock-dev libsdl2-dev libsdl2-ttf-dev libx11-dev libzstd-dev fonts-dejavu-core nlohmann-json3-dev)
case "${1:-build}" in
  run)   want+=(xdg-utils) ;; # Run hands documents to xdg-open (the first WIN.INI's associations)
  test)  want+=(zip unzip arc arj jlha-utils unar libclang-rt-14-dev util-linux man-db groff-base zsh desktop-file-utils appstream debhelper dpkg-dev lintian xdg-utils python3 xvfb xauth xdotool xclip imagemagick twm jq strace) ;;
  deb)   want+=(debhelper dpkg-dev lintian appstream) ;; # make deb: dpkg-buildpackage, dh, checks
  bench) want+=(zip unzip arc arj jlha-utils libbenchmark-dev fd-find ugrep unar hyperfine xvfb xauth xdotool strace) ;;
esac
# The image readers' tests make their ISO, FAT and MBR images with the real tools.
[ "${1:-build}" = test ] && want+=(genisoimage xorriso mtools dosfstools)
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  else
    echo "These Debian packages are needed; install them and run again: ${missing[*]}" >&2
    exit 1
  fi
fi

# The tests and benchmarks make archives with these tools, by their own names: each must make
# one here (`lha` may be another program that only lists and extracts, so jlha is called).
if [ "${1:-build}" = test ] || [ "${1:-build}" = bench ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  printf 'x\n' > "$work/A.TXT"
  unable=()
  makes() {  # makes TOOL ARCHIVE COMMAND...: the command run in $work leaves a non-empty ARCHIVE
    local tool="$1" archive="$2"
    shift 2
    { (cd "$work" && "$@") >/dev/null 2>&1 && [ -s "$work/$archive" ]; } || unable+=("$tool")
  }
  makes zip a.zip zip -q -X a.zip A.TXT
  makes arc a.arc arc a a.arc A.TXT
  makes arj a.arj arj a -y a.arj A.TXT
  makes jlha a.lzh jlha a0q a.lzh A.TXT
  if [ "$1" = test ]; then
    makes python3 a.py.zip python3 -c 'import zipfile; zipfile.ZipFile("a.py.zip", "w").write("A.TXT")'
  fi
  if [ ${#unable[@]} -ne 0 ]; then
    echo "These tools cannot make the archives the ${1}s need: ${unable[*]}" >&2
    exit 1
  fi
fi
