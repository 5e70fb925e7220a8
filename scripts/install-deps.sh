#!/usr/bin/env bash
# Installs the Debian packages a build needs, once: packages already present
# are left alone, and nothing is fetched when all are there.
#   install-deps.sh firmware   cross toolchain only
#   install-deps.sh host       firmware, simulator, tests and benchmarks
#   install-deps.sh bench      host, plus QEMU, which the benchmarks compare with
#   install-deps.sh coverage   host, plus lcov for the coverage report
#   install-deps.sh docs       coverage, plus what scripts/doc-screenshots.sh
#                              renders with: Chromium, KCachegrind and its
#                              call graph's Graphviz, Xvfb and a session bus, ImageMagick
#   install-deps.sh checks     host, and clang with its sanitizer and libFuzzer
#                              run-times and symbolizer, clang-tidy and cppcheck
#   install-deps.sh board      firmware, plus OpenOCD, st-flash and gdb for a board
#   install-deps.sh test       every package a test uses: checks and board, valgrind and lcov
#   install-deps.sh ci         test, plus debootstrap for the bare-machine check
#   install-deps.sh --list SET prints the set's packages, one a line
# With VISTREL_NO_INSTALL set (as every test has it) nothing is installed: a
# missing package is named, and the script exits 2.
set -euo pipefail

firmware=(make cmake gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi)
host=("${firmware[@]}" g++ pkg-config libunicorn-dev libelf-dev libcli11-dev
      libfreetype-dev libpng-dev libnetpbm-dev xfonts-base xfonts-wqy xfonts-intl-chinese
      libzip-dev libgtest-dev libbenchmark-dev sigrok-cli gdb-multiarch openocd help2man dpkg-dev file
      libyaml-cpp-dev libdw-dev libtinyxml2-dev libcpp-httplib-dev nlohmann-json3-dev)
bench=("${host[@]}" qemu-system-arm)
coverage=("${host[@]}" lcov)
docs=("${coverage[@]}" chromium kcachegrind graphviz xvfb xauth x11-utils dbus-daemon imagemagick)
checks=("${host[@]}" clang-14 libclang-rt-14-dev llvm-14 clang-tidy-14 cppcheck eslint)
board=("${firmware[@]}" openocd stlink-tools gdb-multiarch)
test=("${checks[@]}" stlink-tools valgrind lcov chromium chromium-driver)
ci=("${test[@]}" debootstrap)

usage="usage: $0 [--list] firmware|host|bench|coverage|docs|checks|board|test|ci"
list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
case "${1:-host}" in
  firmware) wanted=("${firmware[@]}") ;;
  host) wanted=("${host[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  coverage) wanted=("${coverage[@]}") ;;
  docs) wanted=("${docs[@]}") ;;
  checks) wanted=("${checks[@]}") ;;
  board) wanted=("${board[@]}") ;;
  test) wanted=("${test[@]}") ;;
  ci) wanted=("${ci[@]}") ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
if $list; then
  printf '%s\n' "${wanted[@]}" | sort -u
  exit 0
fi

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ -n "${VISTREL_NO_INSTALL:-}" ]; then
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "VISTREL_NO_INSTALL is set, so nothing is installed: run scripts/install-deps.sh ${1:-host} first." >&2
  exit 2
fi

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
