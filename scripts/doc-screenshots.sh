#!/usr/bin/env bash
# Makes the pictures in docs/profiling.md and docs/web.md again, from this tree:
#   docs/coverage-report.png  genhtml's report of `make coverage`, in headless Chromium
#   docs/kcachegrind.png      KCachegrind on the demonstration's profile, under Xvfb
#   docs/web.png              the thermometer's live page, in headless Chromium
# Installs its packages first (scripts/install-deps.sh docs). JOBS as for make.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
images=docs
width=1280
height=800
# the report's table is shorter than the screen: its picture ends below it
report_height=460

scripts/install-deps.sh docs
make coverage JOBS="$jobs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 8-bit colour and no metadata: a file of tens of KB, the same from one run
# to the next but for what the picture shows (the report's date).
shrink() {
  convert "$1" -strip -colors 128 -define png:exclude-chunks=date,time "PNG8:$2"
}

# Chromium's sandbox will not start as root; a user's run keeps it.
sandbox=()
if [ "$(id -u)" -eq 0 ]; then sandbox=(--no-sandbox); fi
chromium --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$work/chromium" "${sandbox[@]}" \
  --window-size="$width,$report_height" --screenshot="$work/coverage.png" "file://$PWD/build/coverage/index.html" \
  2> "$work/chromium.log" || { cat "$work/chromium.log" >&2; exit 1; }
shrink "$work/coverage.png" "$images/coverage-report.png"

# The profile of the page's example; KCachegrind with a home of its own, so
# no saved layout of the user's changes the picture, and no tip of the day
# over it. KDE programs want a session bus: dbus-run-session gives one.
build/sim/vistrel-sim run build/firmware/Vistrel.elf --profile "$work/demo.callgrind" > /dev/null
mkdir -p "$work/home/.config" "$work/run"
chmod 700 "$work/run"
printf '[TipOfDay]\nRunOnStart=false\n' > "$work/home/.config/kcachegrindrc"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" WORK="$work" WIDTH="$width" HEIGHT="$height" \
  xvfb-run -a -s "-screen 0 ${width}x${height}x24" dbus-run-session -- bash -c '
    set -euo pipefail
    cd "$WORK"
    kcachegrind -geometry "${WIDTH}x${HEIGHT}+0+0" demo.callgrind > kcachegrind.log 2>&1 &
    viewer=$!
    trap "kill $viewer 2> /dev/null || true" EXIT
    # its main window, once titled after the file it loaded; then the time to draw its views
    tries=150
    until xwininfo -root -tree | grep -q "\"demo.callgrind .*KCachegrind\": (\"kcachegrind\""; do
      kill -0 $viewer 2> /dev/null && [ $((tries -= 1)) -gt 0 ] || { cat kcachegrind.log >&2; exit 1; }
      sleep 0.2
    done
    sleep 3
    import -window root kcachegrind.png' 2> "$work/session.log" || { cat "$work/session.log" >&2; exit 1; }
shrink "$work/kcachegrind.png" "$images/kcachegrind.png"

scripts/thermometer-page-shot.sh build "$work/web.png"
shrink "$work/web.png" "$images/web.png"
ls -l "$images/coverage-report.png" "$images/kcachegrind.png" "$images/web.png"
