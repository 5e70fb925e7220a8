#!/usr/bin/env bash
# The thermometer example's live page as docs/web.md shows it: its knob
# turned to 2.5 V and its button pressed through the JSON API, the run
# paused just after a reading's frames, the pins zoomed to 40 ms so that the
# notes under the link's lines are read. Writes the picture to OUT.png.
# Usage: scripts/thermometer-page-shot.sh [BUILD_DIR] OUT.png
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 [BUILD_DIR] OUT.png" >&2; exit 2; }
build=build
if [ $# -ge 2 ]; then build=$1; shift; fi
out=$1
work=$(mktemp -d)
sim=""
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2> /dev/null || true; wait "$sim" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

"$build/sim/vistrel-sim" run "$build/firmware/Thermometer.elf" --board examples/thermometer/vistrel-board.yaml \
  --web 0 > "$work/sim.log" 2>&1 &
sim=$!
url=""
for _ in $(seq 100); do
  url=$(grep -o 'http://[^ ]*/' "$work/sim.log" | head -n 1 || true)
  [ -n "$url" ] && break
  sleep 0.1
done
[ -n "$url" ] || { echo "thermometer-page-shot.sh: the page's address never came" >&2; cat "$work/sim.log" >&2; exit 1; }
post() { curl -sf -X POST -d "$2" "$url$1" > /dev/null; }
sleep 2  # the first reading
post api/parts/knob '{"control": "volts", "value": 2.5}'
post api/parts/select '{"control": "pressed", "value": 1}'
sleep 0.3
post api/parts/select '{"control": "pressed", "value": 0}'
# paused, then stepped a frame at a time to the last of a reading's frames:
# the pins' last 40 ms hold the reading's four
post api/run '{"action": "pause"}'
for _ in $(seq 16); do
  post api/run '{"action": "step"}'
  sleep 0.3
  curl -sf "${url}api/state" | grep -q ' 00 36 04 19 5E 2B"\]' && break
done
HEIGHT=${HEIGHT:-1220} SCRIPT="document.getElementById('zoom-out').click();" \
  scripts/web-screenshot.sh "$url" "$out" 2 > /dev/null
echo "$out"
