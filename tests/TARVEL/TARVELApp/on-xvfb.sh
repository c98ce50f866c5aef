#!/usr/bin/env bash
# Runs a command on an X display of its own: a fresh Xvfb with a window manager (openbox) on it,
# and Qt programs drawing through that X server (QT_QPA_PLATFORM=xcb), so that what they judge
# as painted is what the X server holds. Everything started here ends with the command.
#   usage: on-xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail

source "$(dirname "$0")/support/processes.sh"

# Xvfb picks the first free display number itself; two servers started at the same moment (tests
# run in parallel) can both pick one, and the second then ends. It is simply started again.
number=""
startXvfb() {
  local server
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    read -r -t 0.1 -u "$displayfd" number && break || true
    kill -0 "$server" 2>/dev/null || break
  done
  exec {displayfd}<&-
  if [ -n "$number" ]; then
    pids+=($server)
    return 0
  fi
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  return 1
}
for attempt in 1 2 3 4 5; do
  startXvfb && break
  sleep "0.$((RANDOM % 9 + 1))"
done
[ -n "$number" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=:$number QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
# The window manager owns the screen once it has set its supporting-window property.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done

status=0
"$@" || status=$?
exit "$status"
