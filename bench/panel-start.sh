#!/usr/bin/env bash
# Cold start of the app to its panel shown with --show-panel, under Xvfb with a tray host and
# the bundle's Signer, over repeated runs; then the app's resident memory after a minute idle
# with the panel closed. Goals: 300 ms and 60 MB.
#   usage: bench/panel-start.sh [BUNDLE_FOLDER] [RUNS] [SCREENGRAB]
#          (defaults: build/Tarvel, 10 runs, build/tests/ScreenGrab)
# The start-up waits 0.4 s on purpose before it opens the panel; the figures are printed with
# and without that wait, and beside a bare Qt program's start on the same display (ScreenGrab:
# connect, grab the screen, end), so a busy machine shows as a busy reference too.
set -euo pipefail
bundle=${1:-build/Tarvel} runs=${2:-10} grab=${3:-build/tests/ScreenGrab} idle=${IDLE_SECONDS:-60}
bundle=$(cd "$bundle" && pwd)

source "$(dirname "$0")/../tests/TARVEL/TARVELApp/support/processes.sh"

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 -u "$displayfd" number
export DISPLAY=:$number
# A desktop session has a message bus, which Qt's accessibility and tray support ask at start;
# without one the bus library tries to start one itself (a search for dbus-launch and a child
# process), a cost that no desktop pays. Both programs below run with it.
if command -v dbus-daemon >/dev/null; then
  exec {busfd}<> <(:)
  dbus-daemon --session --nofork --nopidfile --print-address="$busfd" >/dev/null 2>&1 &
  pids+=($!)
  read -r -t 10 -u "$busfd" DBUS_SESSION_BUS_ADDRESS
  export DBUS_SESSION_BUS_ADDRESS
fi
trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
pids+=($!)
"$bundle/tarvel-signer" --password-rounds 1000 >/dev/null 2>&1 &
pids+=($!)
sleep 1

now_ms() { date +%s%3N; }
panel_shown() { xwininfo -root -tree 2>/dev/null | grep '"Tarvel"' | grep -qE ' 420x580\+'; }

median_of() { printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p"; }

references=()
for run in $(seq "$runs"); do
  start=$(now_ms)
  "$grab" "$work/screen.png"
  references+=($(($(now_ms) - start)))
done

times=()
for run in $(seq "$runs"); do
  start=$(now_ms)
  "$bundle/tarvel" --show-panel >/dev/null 2>&1 &
  app=$!
  until panel_shown; do
    kill -0 "$app" 2>/dev/null || { echo "the app ended in run $run"; exit 1; }
    sleep 0.005
  done
  times+=($(($(now_ms) - start)))
  kill "$app"; wait "$app" 2>/dev/null || true
done
median=$(median_of "${times[@]}")
worst=$(printf '%s\n' "${times[@]}" | sort -n | tail -1)
echo "cold start to panel shown, $runs runs: median ${median} ms, worst ${worst} ms (goal 300 ms)"
echo "  without the intended 0.4 s wait: median $((median - 400)) ms, worst $((worst - 400)) ms"
reference=$(median_of "${references[@]}")
echo "  a bare Qt program's start on the same display: median ${reference} ms;" \
  "ratio without the wait: $(awk -v a=$((median - 400)) -v b="$reference" 'BEGIN { printf "%.2f", a / b }')"

"$bundle/tarvel" >/dev/null 2>&1 &
app=$!
pids+=($app)
sleep "$idle"
rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$app/status")
echo "resident memory after ${idle} s idle, panel closed: $((rss / 1024)) MB (goal 60 MB)"
