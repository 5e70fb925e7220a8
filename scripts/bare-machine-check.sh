#!/usr/bin/env bash
# The README's two commands on a bare machine: a minimal Debian 12 root made
# with debootstrap from the mirror this machine's apt uses, with only git,
# make and ca-certificates in it; the commit under test cloned into it; then
# `make demo` and `make test` in a chroot, in that order, as the README says.
# Each command's time, the disk its packages take (the root's growth outside
# the clone) and its build's size are measured, and the run fails if either
# command fails or a measurement is outside half to one and a half times its
# figure in the README's cost table. Runs as root; CI runs it after `make test`.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
commit=$(git rev-parse HEAD)

if [ "$(id -u)" -ne 0 ]; then
  echo "$0: debootstrap, chroot and the mounts take root" >&2
  exit 2
fi
scripts/install-deps.sh ci

# The cost table: a paragraph naming this script and the JOBS its times are
# for, then one row per command whose cells are the packages, the build and
# the time.
jobs=$(awk -v RS= '/bare-machine-check\.sh/' README.md | grep -o 'JOBS=[0-9]*' | head -n 1 | cut -d = -f 2)
figure() { # the README's figure for a command's row and column, in bytes or seconds
  awk -F'|' -v row="$1" -v column="$2" '
    index($2, "`" row "`") {
      split($(column + 2), cell, " ")
      unit = cell[2] == "GB" ? 1e9 : cell[2] == "MB" ? 1e6 : cell[2] == "min" ? 60 : cell[2] == "s" ? 1 : 0
      if (cell[1] ~ /^[0-9.]+$/ && unit) printf "%.0f\n", cell[1] * unit
      exit
    }' README.md
}
for row in "make demo" "make test"; do
  for column in 1 2 3; do
    if [ -z "$(figure "$row" "$column")" ]; then
      echo "$0: README.md has no cost figure for \`$row\`, column $column (a number and GB, MB, min or s)" >&2
      exit 2
    fi
  done
done
if [ -z "$jobs" ]; then
  echo "$0: README.md names no JOBS=N beside bare-machine-check.sh for its cost table" >&2
  exit 2
fi
check_times=true
if [ "$(nproc)" -lt "$jobs" ]; then
  check_times=false
  echo "This machine has $(nproc) cores, fewer than the JOBS=$jobs the README's times are for: sizes are checked, times are not."
fi

# Debian's own mirror, as this machine's apt has it for bookworm.
mirror=$(
  {
    awk '/^[[:space:]]*$/ { if (deb && bookworm && uri) print uri; deb = bookworm = 0; uri = ""; next }
         /^Types:/ { deb = / deb( |$)/ }
         /^URIs:/ { uri = $2 }
         /^Suites:/ { bookworm = / bookworm( |$)/ }
         END { if (deb && bookworm && uri) print uri }' /etc/apt/sources.list.d/*.sources 2> /dev/null || true
    sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) bookworm .*/\2/p' /etc/apt/sources.list 2> /dev/null || true
  } | head -n 1
)
if [ -z "$mirror" ]; then
  echo "$0: this machine's apt sources name no mirror for bookworm" >&2
  exit 2
fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/vistrel-bare-root.XXXXXX")
mounted=()
clean_up() {
  local index process
  # what the commands left running in the root
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/root" 2> /dev/null)" = "$root" ] && kill -KILL "${process#/proc/}" 2> /dev/null
  done
  for ((index = ${#mounted[@]} - 1; index >= 0; index--)); do
    umount "${mounted[index]}" || umount -l "${mounted[index]}" || true
  done
  # never remove through a mount that is still there
  if grep -q " $root/" /proc/self/mounts; then
    echo "$0: $root still has mounts; left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mount_in_root() { # mount_in_root WHERE MOUNT-ARGUMENTS...
  local where=$root$1
  shift
  mkdir -p "$where"
  mount "$@" "$where"
  mounted+=("$where")
}

echo "Bare Debian 12 root in $root, from $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror"
# the same suites as this machine (the release, its updates, security)
rm -f "$root/etc/apt/sources.list"
cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2> /dev/null || true
cp /etc/apt/sources.list "$root/etc/apt/" 2> /dev/null || true
# the network settings an installed system has: this machine's name server,
# and the loopback names the installer writes
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' > "$root/etc/hosts"
mount_in_root /proc -t proc proc
mount_in_root /sys -t sysfs sysfs
mount_in_root /dev --bind /dev
mount_in_root /dev/pts --bind /dev/pts
mount_in_root /dev/shm -t tmpfs tmpfs

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${CI:+CI="$CI"} bash -c "$1"
}
in_root 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends git make ca-certificates'
git clone -q --no-checkout "$source_dir" "$root/src/vistrel"
git -C "$root/src/vistrel" checkout -q --detach "$commit"

bytes() { if [ -e "$1" ]; then du -sxB1 "$1" | cut -f 1; else echo 0; fi; }
packages_bytes() { echo $(($(bytes "$root") - $(bytes "$root/src/vistrel"))); }
failed=false
report=()
within() { # within MEASURED FIGURE: MEASURED in [0.5, 1.5] x FIGURE
  [ $((2 * $1)) -ge "$2" ] && [ $((2 * $1)) -le $((3 * $2)) ]
}
for row in "make demo" "make test"; do
  packages_before=$(packages_bytes)
  build_before=$(bytes "$root/src/vistrel/build")
  started=$(date +%s)
  if ! in_root "cd /src/vistrel && $row JOBS=$jobs"; then
    echo "$0: \`$row\` failed on the bare machine" >&2
    exit 1
  fi
  measured=("$(($(packages_bytes) - packages_before))" "$(($(bytes "$root/src/vistrel/build") - build_before))"
    "$(($(date +%s) - started))")
  for column in 1 2 3; do
    what=$(echo packages build time | cut -d ' ' -f "$column")
    stated=$(figure "$row" "$column")
    verdict=ok
    if [ "$column" -eq 3 ] && ! $check_times; then
      verdict="not checked"
    elif ! within "${measured[column - 1]}" "$stated"; then
      verdict="OFF by more than half"
      failed=true
    fi
    unit=$([ "$column" -eq 3 ] && echo s || echo bytes)
    report+=("$(printf '%-10s %-9s measured %12s %s, README %12s %s: %s' "$row" "$what" "${measured[column - 1]}" \
      "$unit" "$stated" "$unit" "$verdict")")
    echo "${report[-1]}"
  done
done
printf '%s\n' "Bare machine, JOBS=$jobs, commit $commit:" "${report[@]}"
if $failed; then
  echo "$0: the README's cost table is out of date: measure it again" >&2
  exit 1
fi
