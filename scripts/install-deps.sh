#!/usr/bin/env bash
# Installs the Debian packages a build needs, once: packages already present
# are left alone, and nothing is fetched when all are there.
#   install-deps.sh firmware   cross toolchain only
#   install-deps.sh host       firmware, simulator, tests and benchmarks
#   install-deps.sh bench      host, plus QEMU, which the benchmarks compare with
#   install-deps.sh checks     host, and clang with its sanitizer and libFuzzer
#                              run-times and symbolizer, clang-tidy and cppcheck
#   install-deps.sh board      firmware, plus OpenOCD, st-flash and gdb for a board
set -euo pipefail

firmware=(make cmake gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi)
host=("${firmware[@]}" g++ pkg-config libunicorn-dev libelf-dev libcli11-dev
      libfreetype-dev libpng-dev libnetpbm-dev xfonts-base xfonts-wqy xfonts-intl-chinese
      libzip-dev libgtest-dev libbenchmark-dev sigrok-cli gdb-multiarch openocd help2man dpkg-dev)
bench=("${host[@]}" qemu-system-arm)
checks=("${host[@]}" clang-14 libclang-rt-14-dev llvm-14 clang-tidy-14 cppcheck)
board=("${firmware[@]}" openocd stlink-tools gdb-multiarch)

case "${1:-host}" in
  firmware) wanted=("${firmware[@]}") ;;
  host) wanted=("${host[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  checks) wanted=("${checks[@]}") ;;
  board) wanted=("${board[@]}") ;;
  *) echo "usage: $0 firmware|host|bench|checks|board" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null 2>&1; then
    echo "These Debian packages are missing: ${missing[*]}" >&2
    echo "Installing them takes root, and there is no sudo here. As root, run:" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    echo "then run this again." >&2
    exit 2
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
