#!/usr/bin/env bash
# A picture of a live page, such as `vistrel-sim run ... --web PORT` serves,
# as a person sees it: headless Chromium through chromedriver opens URL,
# runs the JavaScript of SCRIPT in it when there is one (a function's body:
# a button to click, say), waits SECONDS for the page to take its states,
# and writes the window as a PNG file. WIDTH and HEIGHT in the environment
# give the window's size.
# Usage: scripts/web-screenshot.sh URL OUT.png [SECONDS]
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 URL OUT.png [SECONDS]" >&2; exit 2; }
url=$1
out=$2
wait=${3:-3}
width=${WIDTH:-1400}
height=${HEIGHT:-1000}
for tool in chromium chromedriver curl python3; do
  command -v "$tool" > /dev/null || { echo "web-screenshot.sh: $tool is missing (scripts/install-deps.sh test)" >&2; exit 1; }
done

work=$(mktemp -d)
driver=""
cleanup() {
  if [ -n "$driver" ]; then kill "$driver" 2> /dev/null || true; wait "$driver" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
chromedriver --port="$port" > "$work/driver.log" 2>&1 &
driver=$!
api=http://127.0.0.1:$port
for _ in $(seq 100); do
  curl -sf "$api/status" > /dev/null && break
  sleep 0.1
done

# Chromium's sandbox will not start as root; a user's run keeps it.
sandbox=""
if [ "$(id -u)" -eq 0 ]; then sandbox='"--no-sandbox",'; fi
session=$(curl -sf -X POST -H 'Content-Type: application/json' "$api/session" -d '{"capabilities": {"alwaysMatch": {
  "goog:chromeOptions": {"args": ["--headless", "--disable-gpu", '"$sandbox"' "--hide-scrollbars",
    "--user-data-dir='"$work"'/chromium", "--window-size='"$width,$height"'"]}}}}' |
  python3 -c 'import json, sys; print(json.load(sys.stdin)["value"]["sessionId"])') ||
  { echo "web-screenshot.sh: chromedriver started no browser" >&2; cat "$work/driver.log" >&2; exit 1; }
url_json=$(python3 -c 'import json, sys; print(json.dumps({"url": sys.argv[1]}))' "$url")
curl -sf -X POST -H 'Content-Type: application/json' "$api/session/$session/url" -d "$url_json" > /dev/null ||
  { echo "web-screenshot.sh: $url: the browser cannot open it" >&2; exit 1; }
if [ -n "${SCRIPT:-}" ]; then
  script_json=$(python3 -c 'import json, sys; print(json.dumps({"script": sys.argv[1], "args": []}))' "$SCRIPT")
  sleep 1  # the page's own script first
  curl -sf -X POST -H 'Content-Type: application/json' "$api/session/$session/execute/sync" -d "$script_json" > /dev/null ||
    { echo "web-screenshot.sh: SCRIPT failed in the page" >&2; exit 1; }
fi
sleep "$wait"
curl -sf "$api/session/$session/screenshot" |
  python3 -c 'import base64, json, sys; sys.stdout.buffer.write(base64.b64decode(json.load(sys.stdin)["value"]))' > "$out"
curl -sf -X DELETE "$api/session/$session" > /dev/null || true
echo "$out"
