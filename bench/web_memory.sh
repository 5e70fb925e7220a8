#!/usr/bin/env bash
# The live page's memory over a long run: the demonstration image at full
# speed behind `--web 0`, with headless Chromium holding the page open, and
# the resident memory of both sampled every INTERVAL seconds for DURATION
# seconds. Prints one line a sample:
#   minutes  sim_rss_kib  browser_rss_kib  browser_pss_kib
# The browser's figures are summed over its processes; its RSS counts the
# pages they share once per process, its PSS shares them out.
# Usage: bench/web_memory.sh [BUILD_DIR] (DURATION, INTERVAL, IMAGE, SPEED and SETTLE,
# the seconds before the first sample, in the environment)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
duration=${DURATION:-3600}
interval=${INTERVAL:-60}
image=${IMAGE:-$build/firmware/Vistrel.elf}
speed=${SPEED:-max}
for tool in "$build/sim/vistrel-sim" "$image"; do
  [ -e "$tool" ] || { echo "web_memory.sh: $tool is missing (make host first)" >&2; exit 1; }
done
command -v chromium > /dev/null || { echo "web_memory.sh: chromium is missing (scripts/install-deps.sh test)" >&2; exit 1; }

work=$(mktemp -d)
sim=""
browser=""
cleanup() {
  if [ -n "$browser" ]; then kill "$browser" 2> /dev/null || true; wait "$browser" 2> /dev/null || true; fi
  if [ -n "$sim" ]; then kill "$sim" 2> /dev/null || true; wait "$sim" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/sim/vistrel-sim" run "$image" --web 0 --speed "$speed" > "$work/sim.log" 2>&1 &
sim=$!
url=""
for _ in $(seq 100); do
  url=$(grep -o 'http://[^ ]*/' "$work/sim.log" | head -n 1 || true)
  [ -n "$url" ] && break
  kill -0 "$sim" 2> /dev/null || { cat "$work/sim.log" >&2; exit 1; }
  sleep 0.1
done
[ -n "$url" ] || { echo "web_memory.sh: the page's address never came" >&2; cat "$work/sim.log" >&2; exit 1; }

# Chromium's sandbox will not start as root; a user's run keeps it.
sandbox=()
if [ "$(id -u)" -eq 0 ]; then sandbox=(--no-sandbox); fi
chromium --headless --disable-gpu --no-first-run --disable-background-networking --disable-component-update \
  --disable-sync --remote-debugging-port=0 --user-data-dir="$work/chromium" "${sandbox[@]}" \
  --window-size=1400,1100 "$url" > "$work/chromium.log" 2>&1 &
browser=$!
# the page loaded and its first states drawn before the first sample
sleep "${SETTLE:-15}"

# The browser's processes: its first and every one below it.
family() {
  local pids=("$1") children i=0
  while [ $i -lt ${#pids[@]} ]; do
    mapfile -t children < <(pgrep -P "${pids[$i]}" || true)
    pids+=("${children[@]}")
    i=$((i + 1))
  done
  echo "${pids[@]}"
}
field_kib() {  # the named field of /proc/PID/FILE, 0 for a process gone
  awk -v name="$3:" '$1 == name { print $2; found = 1 } END { if (!found) print 0 }' "/proc/$1/$2" 2> /dev/null || echo 0
}

echo "# $image at speed $speed on $url, a sample every $interval s"
echo "minutes sim_rss_kib browser_rss_kib browser_pss_kib"
start=$(date +%s)
while :; do
  elapsed=$(($(date +%s) - start))
  kill -0 "$sim" 2> /dev/null || { echo "web_memory.sh: vistrel-sim ended" >&2; cat "$work/sim.log" >&2; exit 1; }
  kill -0 "$browser" 2> /dev/null || { echo "web_memory.sh: chromium ended" >&2; cat "$work/chromium.log" >&2; exit 1; }
  rss=0
  pss=0
  for pid in $(family "$browser"); do
    rss=$((rss + $(field_kib "$pid" status VmRSS)))
    pss=$((pss + $(field_kib "$pid" smaps_rollup Pss)))
  done
  echo "$((elapsed / 60)) $(field_kib "$sim" status VmRSS) $rss $pss"
  [ "$elapsed" -ge "$duration" ] && break
  sleep "$interval"
done
