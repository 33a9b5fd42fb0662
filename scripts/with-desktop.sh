#!/usr/bin/env bash
# Runs a command on a desktop of its own: a fresh Xvfb display with the openbox window manager.
# Usage: scripts/with-desktop.sh [--size WxH] [--no-gl] command [args...]
#   --no-gl: an X server without the GLX extension, where no OpenGL window can be made.
set -euo pipefail

size=1024x768
xvfb_options=()
while :; do
  case "${1:-}" in
    --size) size=$2; shift 2 ;;
    --no-gl) xvfb_options+=(-extension GLX); shift ;;
    *) break ;;
  esac
done

xvfb_pid=""
wm_pid=""
stop_desktop() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  wm_pid=""
  xvfb_pid=""
}
trap stop_desktop EXIT

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Xvfb picks a free display number itself and writes it to us, so desktops started at the same
# moment never collide; the window manager must answer before the command runs.
start_desktop() {
  local fifo number
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp ${xvfb_options[@]+"${xvfb_options[@]}"} 3>"$fifo" >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 60 number <"$fifo" || number=""
  rm -f "$fifo"
  [ -n "$number" ] || return 1
  export DISPLAY=":$number"
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  for _ in $(seq 1 600); do wm_ready && return 0; sleep 0.05; done
  return 1
}

started=""
for attempt in 1 2 3; do
  if start_desktop; then started=1; break; fi
  echo "with-desktop: the desktop did not start (attempt $attempt)" >&2
  stop_desktop
done
[ -n "$started" ] || { echo "with-desktop: no desktop could be started" >&2; exit 1; }

set +e
"$@"
status=$?
exit $status
