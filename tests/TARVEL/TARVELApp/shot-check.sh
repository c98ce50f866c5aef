#!/usr/bin/env bash
# Runs the bundle's tarvel in the screenshot mode, offscreen, with an empty wallet folder and the
# socket file of a Signer that was killed (nobody listens there): the app must start the bundle's
# Signer itself, and "--shot --demo --page=receive" must end with status 0 after printing the
# paths of its two files in the user's private runtime folder, the text holding the new wallet's
# ADDRS line and the picture being an 840 x 1160 PNG. The Signer it started must still run after
# the app has ended. Keeps the picture as OUTPUT/shot-receive.png.
#   usage: shot-check.sh BUNDLE_FOLDER OUTPUT_FOLDER
set -euo pipefail
bundle=$1 output=$2
mkdir -p "$output"

work=$(mktemp -d)
signer=""
finish() {
  if [ -n "$signer" ]; then kill "$signer" 2>/dev/null || true; wait "$signer" 2>/dev/null || true; fi
  # The Signer the app started is nobody's child here: found by the lock it holds while it runs.
  local started
  started=$(lock_holder "${socket:-/nonexistent}.lock")
  if [ -n "$started" ]; then
    kill "$started" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$started" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$work"
}
# The process that has FILE open, if any.
lock_holder() {
  local process
  for process in /proc/[0-9]*; do
    if ls -l "$process/fd" 2>/dev/null | grep -qF -- "-> $1"; then echo "${process#/proc/}"; return; fi
  done
}
trap finish EXIT
fail() { echo "FAIL: $*"; echo "--- output"; cat "$work/out" || true; echo "--- errors"; cat "$work/err" || true; exit 1; }

# A user of its own: settings, data and the runtime folder all under the work folder.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# The bundle's Signer, killed as a crash would kill it: its socket file stays behind. The socket
# is the one of this user's wallet folder, the only socket in the runtime folder.
socket=""
"$bundle/tarvel-signer" >"$work/signer.log" 2>&1 &
signer=$!
for _ in $(seq 100); do
  for found in "$XDG_RUNTIME_DIR"/tarvel.wallet.signer.*; do
    [ -S "$found" ] && socket=$found
  done
  [ -n "$socket" ] && break
  sleep 0.1
done
[ -n "$socket" ] || { cat "$work/signer.log"; echo "FAIL: the Signer did not listen"; exit 1; }
kill -KILL "$signer"; wait "$signer" 2>/dev/null || true
signer=""
[ -S "$socket" ] || { echo "FAIL: the killed Signer left no socket file"; exit 1; }

status=0
"$bundle/tarvel" --shot --demo --page=receive >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

text=$XDG_RUNTIME_DIR/tarvel/tarvel-shot.txt
picture=$XDG_RUNTIME_DIR/tarvel/tarvel-shot.png
[ "$(cat "$work/out")" = "$text"$'\n'"$picture" ] || fail "the printed paths"
[ "$(stat -c %a "$XDG_RUNTIME_DIR/tarvel")" = 700 ] || fail "the folder is open to others"
base58='[1-9A-HJ-NP-Za-km-z]'
grep -Eqx "ADDRS 0x[0-9a-f]{40} T$base58{33} $base58{32,44}" "$text" || fail "no ADDRS line: $(cat "$text")"
[ "$(wc -l <"$text")" -eq 1 ] || fail "more than the ADDRS line: $(cat "$text")"

# The PNG signature, then the header chunk's width and height (big-endian, from byte 16).
[ "$(head -c 8 "$picture" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "not a PNG"
read -r w1 w2 w3 w4 h1 h2 h3 h4 < <(od -An -tu1 -j16 -N8 "$picture")
width=$(( (w1 << 24) | (w2 << 16) | (w3 << 8) | w4 )) height=$(( (h1 << 24) | (h2 << 16) | (h3 << 8) | h4 ))
[ "$width" -eq 840 ] && [ "$height" -eq 1160 ] || fail "picture of ${width} x ${height}"
cp "$picture" "$output/shot-receive.png"

# The Signer the app started outlives the app, on the socket the killed one left.
started=$(lock_holder "$socket.lock")
[ -n "$started" ] || fail "no Signer runs after the app has ended"
[ "$(readlink "/proc/$started/exe")" = "$(readlink -f "$bundle/tarvel-signer")" ] || fail "another program holds the Signer's lock"
[ -S "$socket" ] || fail "the started Signer does not listen"
echo "PASS: $(cat "$text"); Signer $started started by the app"
