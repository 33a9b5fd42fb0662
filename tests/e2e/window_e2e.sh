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

. "$(dirname "$(realpath "$0")")/lib.sh"
exe=$(realpath "$1")
script=$(realpath "$0")
make_work  # a failed check must not leave the show running: it would hold the output pipes open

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

# Starts the show, checks that it covers the screen and presents, then ends it with $1:
# "close" (the window manager's close request) or a signal name.
run_show() {
    local ending=$1 size_before status id
    size_before=$(screen_size)
    start_show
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
    expect_end 60 0 "$ending"
    [ "$(screen_size)" = "$size_before" ] || fail "$ending: screen left at $(screen_size)"
    echo "ok: $size_before, ended by $ending with status 0"
}

on_desktop() {
    # A grey desktop, so that a presented black frame can be told from a window never drawn.
    grey_desktop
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
