#!/usr/bin/env bash
# End to end: with no display to reach (DISPLAY and WAYLAND_DISPLAY unset, or an X display that
# does not answer) the program says so in one line on standard error and ends with status 1
# within 10 s, before any dialog or window. Forty starts of each.
# Usage: tests/e2e/no_display_e2e.sh path/to/tamvisk
set -euo pipefail

exe=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# name | DISPLAY ("-": unset) | the line
cases=(
    "nothing set|-|tamvisk: display: no display can be reached: neither DISPLAY (X server) nor WAYLAND_DISPLAY (Wayland compositor) is set"
    "an X display nobody serves|:$((900 + RANDOM % 90))|tamvisk: display: no display can be reached: x11 not available"
)
tries=40
failures=0
for c in "${cases[@]}"; do
    IFS='|' read -r name display wanted <<<"$c"
    if [ "$display" != - ] && [ -e "/tmp/.X11-unix/X${display#:}" ]; then
        echo "skipped ($name): $display is served here" >&2
        continue
    fi
    for try in $(seq 1 "$tries"); do
        status=0
        if [ "$display" = - ]; then
            env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 10 "$exe" >"$work/out.txt" 2>"$work/err.txt" || status=$?
        else
            env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$display" timeout 10 "$exe" >"$work/out.txt" 2>"$work/err.txt" || status=$?
        fi
        if [ "$status" != 1 ] || [ -s "$work/out.txt" ] || [ "$(cat "$work/err.txt")" != "$wanted" ]; then
            failures=$((failures + 1))
            echo "$name, try $try: FAIL: status $status (124: still running after 10 s); said:" >&2
            cat "$work/out.txt" "$work/err.txt" >&2
        fi
    done
    echo "$name: $tries tries, one line and status 1 each time unless said above"
done
echo "$failures failed"
[ "$failures" = 0 ]
