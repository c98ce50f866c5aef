#!/usr/bin/env bash
# Starts the bundle's tarvel under Xvfb with a tray host (trayer) and the bundle's Signer, asks
# for the panel with --show-panel, and checks that the tray icon is embedded and a 420 x 580
# panel window is mapped; a second launch must hand over to the first and end. Saves a
# screenshot of the screen as OUTPUT/xvfb-panel.png.
#   usage: xvfb-panel-check.sh BUNDLE_FOLDER SCREENGRAB OUTPUT_FOLDER
set -euo pipefail
bundle=$1 grab=$2 output=$3
mkdir -p "$output"

work=$(mktemp -d)
pids=()
finish() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

# A user of its own: settings, data and the runtime folder all under the work folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  read -r -t 0.1 -u "$displayfd" number && break || true
done
[ -n "${number:-}" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$number

trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)
"$bundle/tarvel-signer" --password-rounds 1000 >"$work/signer.log" 2>&1 &
pids+=($!)
sleep 0.5

"$bundle/tarvel" --show-panel >"$work/tarvel.log" 2>&1 &
app=$!
pids+=($app)

panel=""
for _ in $(seq 600); do
  panel=$(xwininfo -root -tree 2>/dev/null | grep '"Tarvel"' | grep -E ' 420x580\+' || true)
  [ -n "$panel" ] && break
  sleep 0.1
done
"$grab" "$output/xvfb-panel.png" || echo "no screenshot"
echo "screenshot: $output/xvfb-panel.png"
if [ -z "$panel" ]; then
  echo "FAIL: no 420x580 panel window"; xwininfo -root -tree; cat "$work/tarvel.log"; exit 1
fi
echo "panel: $panel"

# The tray icon is the app's window that the tray host has taken in: one of the app's windows
# that is no longer a child of the root window (the listing indents children of children more).
icon=""
for _ in $(seq 300); do
  icon=$(xwininfo -root -tree | awk '/\("tarvel" / && match($0, /^ */) && RLENGTH > 5' || true)
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || { echo "FAIL: no tray icon in the tray"; xwininfo -root -tree; exit 1; }
echo "tray icon: $icon"

# One app per user: a second launch hands over and ends at once.
timeout 60 "$bundle/tarvel" --show-panel || { echo "FAIL: the second launch did not end"; exit 1; }
kill -0 "$app" || { echo "FAIL: the first app ended"; exit 1; }
echo "PASS"
