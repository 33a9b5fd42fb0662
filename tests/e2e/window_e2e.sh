#!/usr/bin/env bash
# End to end: the real executable on desktops of its own (Xvfb + openbox) of several sizes.
# The setup dialog comes first and is accepted with Enter (a full-screen start; the dialog itself
# is checked by setup_dialog_e2e). The show must open its full-screen window over the whole
# screen, present frames (a grey desktop turns into the show's black picture), and end with exit code 0 when the window manager closes the
# window and on SIGTERM and SIGINT, leaving the screen size as it was. The scaled picture and the
# pointer mapping are checked with a drawn test pattern by display_scaling_test on the same
# desktops. Without any display the program says so and exits with status 1.
# Usage: tests/e2e/window_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

exe=$(realpath "$1")
script=$(realpath "$0")
root=$(cd "$(dirname "$script")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

show_pid=""
# A failed check must not leave the show running: it would hold the output pipes open.
fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/out.txt" ] && grep -v "^ALSA" "$work/out.txt" >&2
    [ -n "$show_pid" ] && kill -9 "$show_pid" 2>/dev/null
    exit 1
}

. "$root/tests/e2e/lib.sh"

screen_size() { xdpyinfo | awk '/dimensions:/ && !seen { print $2; seen = 1 }'; }

mean_of_screen() {
    import -window root "$work/shot.png"
    convert "$work/shot.png" -format '%[fx:mean]' info:
}

window_id() { xdotool search --name '^Tamvisk$' 2>/dev/null | awk 'NR == 1' || true; }

covers_screen() {
    local id size geometry
    id=$(window_id)
    [ -n "$id" ] || return 1
    size=$(screen_size)
    geometry=$(xwininfo -id "$id")
    grep -q 'Map State: IsViewable' <<<"$geometry" || return 1
    [ "$(awk '/Absolute upper-left X/ { print $4 }' <<<"$geometry")" = 0 ] || return 1
    [ "$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$geometry")" = 0 ] || return 1
    [ "$(awk '/ Width:/ { print $2 }' <<<"$geometry")x$(awk '/ Height:/ { print $2 }' <<<"$geometry")" = "$size" ]
}

# The show's own picture (its intro or main scene) has replaced the grey desktop.
screen_shows_picture() {
    import -window root "$work/shot.png"
    case $(/usr/bin/python3 "$root/tests/e2e/classify_frame.py" "$work/shot.png" "$root/resources") in
        intro | main) return 0 ;;
        *) return 1 ;;
    esac
}

process_ended() { ! kill -0 "$1" 2>/dev/null; }

dialog_id() { xdotool search --name '^Tamvisk Setup$' 2>/dev/null | awk 'NR == 1' || true; }
dialog_viewable() { local id; id=$(dialog_id); [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q IsViewable; }
dialog_gone() { [ -z "$(dialog_id)" ]; }

dialog_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(dialog_id)" ]; }

# The setup dialog comes first; Enter in it starts the show full screen. The key is typed as a
# user would (XTEST) into the focused dialog: `xdotool key --window` can lose the key release
# when the window goes away on the press, which leaves Return held down for every later window.
accept_setup_dialog() {
    wait_for 60 dialog_viewable || fail "no setup dialog appeared"
    timeout 10 xdotool windowactivate --sync "$(dialog_id)" 2>/dev/null || true
    wait_for 60 dialog_has_focus || fail "the setup dialog did not take the keyboard focus"
    xdotool key Return
    wait_for 60 dialog_gone || fail "the setup dialog did not take Enter"
}

# Starts the show, checks that it covers the screen and presents, then ends it with $1:
# "close" (the window manager's close request) or a signal name.
run_show() {
    local ending=$1 size_before pid status id
    size_before=$(screen_size)
    "$exe" >"$work/out.txt" 2>&1 &
    pid=$!
    show_pid=$pid
    accept_setup_dialog
    wait_for 60 covers_screen || {
        id=$(window_id); [ -z "$id" ] || xwininfo -id "$id" >&2 || true
        fail "$ending: no full-screen Tamvisk window on $size_before"
    }
    wait_for 60 screen_shows_picture || fail "$ending: the show's frames never replaced the grey desktop"
    cp "$work/shot.png" "$work/show-$size_before.png"
    case $ending in
        close) wmctrl -c Tamvisk ;;
        *) kill -s "$ending" "$pid" ;;
    esac
    wait_for 60 process_ended "$pid" || { kill -9 "$pid"; fail "$ending: the show did not end"; }
    status=0
    wait "$pid" || status=$?
    [ "$status" = 0 ] || { cat "$work/out.txt" >&2; fail "$ending: exit status $status"; }
    [ "$(screen_size)" = "$size_before" ] || fail "$ending: screen left at $(screen_size)"
    echo "ok: $size_before, ended by $ending with status 0"
}

on_desktop() {
    # A grey desktop, so that a presented black frame can be told from a window never drawn.
    convert -size 64x64 xc:gray50 "$work/grey.png"
    display -window root "$work/grey.png" >/dev/null 2>&1 || true
    [ "$(mean_of_screen)" != 0 ] || fail "could not paint the desktop grey"
    local ending
    for ending in "$@"; do run_show "$ending"; done
    local scaling_test
    scaling_test="$(dirname "$exe")/display_scaling_test"
    if [ -x "$scaling_test" ]; then
        TAMVISK_OWN_DESKTOP=1 "$scaling_test" >"$work/scaling.txt" 2>&1 ||
            { cat "$work/scaling.txt" >&2; fail "display_scaling_test on $(screen_size)"; }
        echo "ok: $(screen_size), $(grep '^screen' "$work/scaling.txt")"
    fi
}

if [ "${2:-}" = "--on-desktop" ]; then
    shift 2
    on_desktop "$@"
    exit 0
fi

# Runs the checks on a fresh desktop of size $1 (the desktop script starts it again itself if it
# does not come up).
on_fresh_desktop() {
    local size=$1
    shift
    "$root/scripts/with-desktop.sh" --size "$size" bash "$script" "$exe" --on-desktop "$@"
}

on_fresh_desktop 1024x768 close TERM
on_fresh_desktop 1280x720 INT
on_fresh_desktop 800x600 close

# No display at all: a clear message on standard error and status 1, not a loop without end.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$exe" >"$work/out.txt" 2>&1 || status=$?
[ "$status" = 1 ] || fail "without a display: exit status $status"
grep -q "no display can be reached" "$work/out.txt" || { cat "$work/out.txt" >&2; fail "no message without a display"; }
echo "ok: without a display, status 1 and: $(grep 'no display can be reached' "$work/out.txt")"
