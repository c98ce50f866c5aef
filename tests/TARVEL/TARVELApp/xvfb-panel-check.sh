#!/usr/bin/env bash
# The bundle's tarvel on a real X display (run it under on-xvfb.sh) beside a tray host (trayer) and
# the bundle's Signer, used as a person would with xdotool and judged on grabs of its window:
#   - the tray icon is embedded, a 420 x 580 panel is mapped, and a second launch hands over to
#     the first and ends;
#   - the public test wallet, locked: a wrong password shows its sentence in red; the right one
#     opens the wallet with the "Public test wallet" badge in the header;
#   - on the send page, a recipient that is no address shows its sentence in red.
# Nothing is typed or clicked before the screen shows its target standing still: pages slide in,
# and a machine under load draws them late.
# Leaves the screen as OUTPUT/xvfb-panel.png and the window at each step as OUTPUT/<step>.png.
#   usage: on-xvfb.sh xvfb-panel-check.sh BUNDLE_FOLDER SCREENGRAB OUTPUT_FOLDER DEMO_PASSWORD
set -euo pipefail
bundle=$1 grab=$2 output=$3 demoPassword=$4
mkdir -p "$output"

source "$(dirname "$0")/support/processes.sh"

fail() {
  echo "FAIL: $*"
  cat "$work/tarvel.log" 2>/dev/null || true
  exit 1
}

# A user of its own: settings, data and the runtime folder all under the work folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
[ -n "${DISPLAY:-}" ] || fail "no display: run this under on-xvfb.sh"

trayer --edge top --align right --widthtype request --height 24 --SetDockType true >"$work/trayer.log" 2>&1 &
pids+=($!)

# Started once its socket is there: before, the app would start a Signer of its own.
# Its socket is named after this user's wallet file: the only Signer socket in the runtime folder.
signer=""
startSigner() {
  for socket in "$XDG_RUNTIME_DIR"/tarvel.wallet.signer.*; do
    [ -S "$socket" ] && rm -f "$socket"
  done
  "$bundle/tarvel-signer" --password-rounds 1000 >>"$work/signer.log" 2>&1 &
  signer=$!
  pids+=($signer)
  for _ in $(seq 100); do
    for socket in "$XDG_RUNTIME_DIR"/tarvel.wallet.signer.*; do
      [ -S "$socket" ] && return 0
    done
    kill -0 "$signer" 2>/dev/null || break
    sleep 0.1
  done
  cat "$work/signer.log"
  fail "the Signer did not listen"
}

# The public test wallet, made by the screenshot mode; a Signer started afresh holds it locked.
startSigner
QT_QPA_PLATFORM=offscreen timeout 120 "$bundle/tarvel" --shot --demo >"$work/shot.log" 2>&1 ||
  { cat "$work/shot.log"; fail "the screenshot mode made no test wallet"; }
kill "$signer"
wait "$signer" 2>/dev/null || true
startSigner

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
[ -n "$panel" ] || { xwininfo -root -tree; fail "no 420x580 panel window"; }
echo "panel: $panel"
window=$(awk '{print $1}' <<<"$panel")

# The tray icon is the app's window that the tray host has taken in: one of the app's windows
# that is no longer a child of the root window (the listing indents children of children more).
icon=""
for _ in $(seq 300); do
  icon=$(xwininfo -root -tree | awk '/\("tarvel" / && match($0, /^ */) && RLENGTH > 5' || true)
  [ -n "$icon" ] && break
  sleep 0.1
done
[ -n "$icon" ] || { xwininfo -root -tree; fail "no tray icon in the tray"; }
echo "tray icon: $icon"

# One app per user: a second launch hands over and ends at once.
timeout 60 "$bundle/tarvel" --show-panel || fail "the second launch did not end"
kill -0 "$app" || fail "the first app ended"

# Pixels of a colour in the panel window, or in a rectangle of it; the grab is kept as STEP.png.
red=e53935 orange=ff9500
pixels() { "$grab" "$output/$1.png" "$window" "${@:2}"; }
# Waits up to 10 s for at least 40 pixels of the colour: a sentence of a few words.
shows() {
  local step=$1 what=$2 count=0
  shift 2
  for _ in $(seq 50); do
    count=$(pixels "$step" "$@")
    [ "$count" -ge 40 ] && { echo "$step: $what ($count pixels)"; return 0; }
    sleep 0.2
  done
  fail "$step: $what is not on screen ($count pixels; see $output/$step.png)"
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
# A number for the picture of a rectangle of the window: the same number, the same picture.
picture() { "$grab" "$work/still.png" "$window" sum "$@"; }
# Waits until the rectangle X Y W H shows one picture in four grabs in a row (a page that has come
# to rest), and, given a picture's number first, one other than it (the page has changed).
still() {
  local step=$1 other="" previous="" now same=0
  shift
  [ $# -eq 5 ] && { other=$1; shift; }
  for _ in $(seq 300); do
    now=$(picture "$@")
    if [ "$now" != "$other" ] && [ "$now" = "$previous" ]; then
      same=$((same + 1))
      [ "$same" -ge 3 ] && { cp "$work/still.png" "$output/$step.png"; return 0; }
    else
      same=0
    fi
    previous=$now
    sleep 0.1
  done
  cp "$work/still.png" "$output/$step.png"
  fail "$step: the window never came to rest (see $output/$step.png)"
}

# The lock screen takes the password once it shows (the loading spinner turns until then); the
# password field's cursor blinks, so the rest of the screen tells.
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
still locked 0 46 420 380
[ "$(pixels locked "$red")" -eq 0 ] || fail "locked: red before any mistake"
xdotool type --delay 20 "not the password"
xdotool key Return
shows wrong-password "the wrong password's sentence" "$red"

xdotool type --delay 20 "$demoPassword"
xdotool key Return
shows unlocked "the badge in the header" "$orange" 0 0 420 46

# Home's "Send" action, the second of the four round buttons across the page, found on screen once
# they stand still (below them a spinner may turn while the networks are read).
actions=(0 46 420 160)
still home "${actions[@]}"
home=$(picture "${actions[@]}")
mapfile -t buttons < <("$grab" "$output/home-actions.png" "$window" spans 0 150 420 1)
[ "${#buttons[@]}" -eq 4 ] || fail "home: ${#buttons[@]} round buttons across the page, not 4 (see $output/home-actions.png)"
read -r x y <<<"${buttons[1]}"
click "$x" "$y"
# The send page, come to rest, then its recipient field.
still send "$home" "${actions[@]}"
click 120 239
xdotool type --delay 20 "0x1234"
shows bad-recipient "the bad recipient's sentence" "$red"
echo "PASS"
