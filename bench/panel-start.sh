#!/usr/bin/env bash
# Cold start of the app to its panel shown with --show-panel, under Xvfb with a tray host and
# the bundle's Signer, over repeated runs; then the app's resident memory after a minute idle
# with the panel closed. Goals: 300 ms and 60 MB.
#   usage: bench/panel-start.sh [BUNDLE_FOLDER] [RUNS] [SCREENGRAB]
#          (defaults: build/Tarvel, 10 runs, build/tests/ScreenGrab)
# The start-up waits 0.4 s on purpose before it opens the panel; the figures are printed with
# and without that wait, and beside a bare Qt program's start on the same display (ScreenGrab:
# connect, grab the screen, end), so a busy machine shows as a busy reference too; the two take
# turns, run by run. The panel is shown when the X server maps its window, which the script hears
# as an event (xev), not by asking the server again and again.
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
# The root window's events, read as they come (xev, line-buffered): the figure carries no polling
# interval, and nothing beside the app busies the machine or the X server while it starts.
# Without a window manager the panel is a child of the root: its creation names its size, its
# mapping follows.
coproc events { exec stdbuf -oL xev -root -event substructure 2>/dev/null; }
pids+=($events_PID)
# Until the panel of process $1 is mapped; false if that process ends first.
wait_for_panel() {
  local line previous= panel=
  while kill -0 "$1" 2>/dev/null; do
    read -r -t 0.5 -u "${events[0]}" line || continue
    case $line in
      "parent "*", width 420, height 580"*) panel=${line#*window }; panel=${panel%%,*} ;;
      "event "*) [[ -n $panel && $previous == MapNotify* && $line == *"window $panel,"* ]] && return 0 ;;
    esac
    previous=$line
  done
  return 1
}
# Drops the events of what came before.
forget_events() { local line; while read -r -t 0.05 -u "${events[0]}" line; do :; done; }

sleep 1

now_ms() { date +%s%3N; }

median_of() { printf '%s\n' "$@" | sort -n | sed -n "$(($# / 2 + 1))p"; }

# The two programs take turns, so a machine busy for a while slows both alike.
references=()
times=()
for run in $(seq "$runs"); do
  start=$(now_ms)
  "$grab" "$work/screen.png"
  references+=($(($(now_ms) - start)))

  forget_events
  start=$(now_ms)
  "$bundle/tarvel" --show-panel >/dev/null 2>&1 &
  app=$!
  wait_for_panel "$app" || { echo "the app ended in run $run"; exit 1; }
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
