#!/usr/bin/env bash
# Installs the Debian packages the build, the tests or the benchmarks need, when missing.
# Usage: tools/deps.sh build|run|test|bench
set -euo pipefail
want=(cmake ninja-build g++ clang pkg-config libgtest-dev libgmock-dev libsdl2-dev libsdl2-ttf-dev libzstd-dev fonts-dejavu-core)
case "${1:-build}" in
  run)   want+=(xdg-utils) ;; # Run hands documents to xdg-open (the first WIN.INI's associations)
  test)  want+=(zip unzip arc arj jlha-utils unar libclang-rt-14-dev util-linux man-db groff-base zsh desktop-file-utils python3 xvfb xauth xdotool xclip imagemagick twm) ;;
  bench) want+=(zip unzip arc arj jlha-utils libbenchmark-dev fd-find ugrep unar hyperfine xvfb xauth xdotool strace) ;;
esac
# The image readers' tests make their ISO, FAT and MBR images with the real tools.
[ "${1:-build}" = test ] && want+=(genisoimage xorriso mtools dosfstools)
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo apt-get update -qq && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
else
  echo "These Debian packages are needed; install them and run again: ${missing[*]}" >&2
  exit 1
fi
