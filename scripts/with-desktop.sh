#!/usr/bin/env bash
# Runs a command on a desktop of its own: a fresh Xvfb display with the openbox window manager.
# Usage: scripts/with-desktop.sh [--size WxH] command [args...]
set -euo pipefail

size=1024x768
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi

# Xvfb picks a free display number itself and writes it to us, so desktops started at the same
# moment never collide.
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 60 number <"$fifo" || number=""
rm -f "$fifo"
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT
[ -n "$number" ] || { echo "with-desktop: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in $(seq 1 600); do wm_ready && break; sleep 0.05; done
wm_ready || { echo "with-desktop: openbox did not start on $DISPLAY" >&2; exit 1; }

set +e
"$@"
status=$?
exit $status
