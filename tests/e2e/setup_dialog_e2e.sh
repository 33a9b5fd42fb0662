#!/usr/bin/env bash
# End to end: the setup dialog of the real executable on desktops of its own (Xvfb + openbox),
# used as a user would with xdotool and wmctrl.
# - It opens first, its frame at the screen's top-left corner, showing the banner at the client
#   area's top-left corner, the "FullScreen" check box and the start button.
# - Enter at once starts full screen; Tab, Space, Enter starts in a decorated window with an
#   800 x 600 client area; clicking the box twice and then the button starts full screen, once
#   and then the button in a window.
# - Esc, the close box and Alt+F4 end the program with status 0 before any show window is
#   mapped or any sound is opened (the disk audio driver's file never appears).
# - Another window moved over it many times leaves it painted as before.
# - Without any display: one line on standard error and status 1.
# Usage: tests/e2e/setup_dialog_e2e.sh path/to/tamvisk   (from the project root)
# TAMVISK_KEEP_SHOTS=folder keeps the screenshots.
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
exe=$(realpath "$1")
script=$(realpath "$0")
make_work
cd "$root"

on_failure() {
    if [ -n "$pid" ] && ended; then
        local status=0
        wait "$pid" || status=$?
        pid=""
        echo "(the program had ended with status $status)"
    fi
}
# What the window system knows of window $1, if there is one (xwininfo without an id would
# wait for a click).
describe_window() { [ -n "$1" ] && xwininfo -id "$1" >&2 || true; }

screen_size() { xdpyinfo | awk '/dimensions:/ && !seen { print $2; seen = 1 }'; }
dialog_id() { xdotool search --name '^Tamvisk Setup$' 2>/dev/null | awk 'NR == 1' || true; }
show_id() { xdotool search --name '^Tamvisk$' 2>/dev/null | awk 'NR == 1' || true; }
viewable() { [ -n "$1" ] && xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
dialog_viewable() { viewable "$(dialog_id)"; }
# geometry ID -> "x y width height" of the client area on screen
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
                             / Width:/ { w = $2 } / Height:/ { h = $2 } END { print x, y, w, h }'
}
# frame_extents ID -> "left right top bottom"
frame_extents() { xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g'; }
# The window manager sets the frame's extents a moment after it maps the window.
frame_extents_known() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '; }

run=0
# Starts the program with sound going to a file of its own; waits for the dialog.
start_program() {
    run=$((run + 1))
    audio="$work/audio-$run.raw"
    start_show --leave-dialog env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" "$exe"
    wait_for 60 dialog_viewable || fail "run $run: no \"Tamvisk Setup\" dialog appeared"
    dialog=$(dialog_id)
    timeout 10 xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    wait_for 30 dialog_has_focus || fail "run $run: the dialog never took the keyboard focus"
}
dialog_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]; }

end_program() { expect_end 60 0 "$1"; }

covers_screen() {
    local id screen; id=$(show_id)
    viewable "$id" || return 1
    screen=$(screen_size)
    [ "$(geometry "$id")" = "0 0 ${screen/x/ }" ]
}

is_windowed() {
    local id g top; id=$(show_id)
    viewable "$id" || return 1
    g=($(geometry "$id"))
    [ "${g[2]}x${g[3]}" = 800x600 ] || return 1
    top=$(frame_extents "$id" | awk '{ print $3 }')
    [ -n "$top" ] && [ "$top" -gt 0 ]
}

audio_opened() { [ -e "$audio" ]; }

# Ends a show that was started, through the window manager's close request.
close_show() {
    wmctrl -i -c "$(show_id)"
    end_program "$1"
}

# Dialog units to client pixels for the dialog's font, read back from its client size
# (173 x 95 units).
control_point() {  # control_point X_UNITS Y_UNITS -> "x y" on screen
    local g; g=($(geometry "$dialog"))
    awk -v x="$1" -v y="$2" -v cx="${g[0]}" -v cy="${g[1]}" -v w="${g[2]}" -v h="${g[3]}" 'BEGIN {
        bx = int(w * 4 / 173 + 0.5); by = int(h * 8 / 95 + 0.5)
        printf "%d %d\n", cx + int((x * bx + 2) / 4), cy + int((y * by + 4) / 8) }'
}
click_box() { xdotool mousemove $(control_point 65 63) sleep 0.05 click 1; }  # the box square
click_button() { xdotool mousemove $(control_point 89 81) sleep 0.05 click 1; }

expect_full_screen() {
    wait_for 60 covers_screen || { describe_window "$(show_id)"; fail "$1: no full-screen show window"; }
    wait_for 60 audio_opened || fail "$1: the show opened no sound"
    close_show "$1"
    echo "ok: $1 -> full screen $(screen_size)"
}

expect_windowed() {
    wait_for 60 is_windowed || { describe_window "$(show_id)"; fail "$1: no decorated 800x600 show window"; }
    close_show "$1"
    echo "ok: $1 -> decorated window, client 800x600"
}

expect_cancelled() {
    local end=$((SECONDS + 60))
    while kill -0 "$pid" 2>/dev/null; do
        [ -z "$(show_id)" ] || fail "$1: a show window appeared"
        [ "$SECONDS" -lt "$end" ] || fail "$1: the program did not end"
        sleep 0.05
    done
    end_program "$1"
    [ ! -e "$audio" ] || fail "$1: sound was opened"
    [ "$(screen_size)" = "$size" ] || fail "$1: screen left at $(screen_size)"
    echo "ok: $1 -> status 0, no show window, no sound"
}

# The dialog's client area, as a picture.
dialog_shot() {
    local g; g=($(geometry "$dialog"))
    import -window root -crop "${g[2]}x${g[3]}+${g[0]}+${g[1]}" +repage "$2"
}

check_picture() {
    local shot=$work/dialog.png g
    g=($(geometry "$dialog"))
    wait_for 30 frame_extents_known "$dialog" || fail "the window manager never framed the dialog"
    local e; e=($(frame_extents "$dialog"))
    [ "$((g[0] - e[0])) $((g[1] - e[2]))" = "0 0" ] || fail "dialog frame at ($((g[0] - e[0])), $((g[1] - e[2])))"
    wait_for 30 dialog_shot_settles || fail "the dialog's picture never settled"
    cp "$work/shot-b.png" "$shot"
    # The banner, unscaled, at the client area's top-left corner.
    convert "$root/resources/103-banner.bmp" "$work/banner.png"
    convert "$shot" -crop 260x80+0+0 +repage "$work/banner-shown.png"
    local differ; differ=$(compare -metric AE "$work/banner.png" "$work/banner-shown.png" null: 2>&1 || true)
    [ "$differ" = 0 ] || fail "the banner at the top-left corner differs in $differ pixels"
    # The check box and the button: dark lines and letters in their places on the grey face.
    local box=($(control_point 65 58)) button=($(control_point 64 74)) end_box=($(control_point 114 68)) \
          end_button=($(control_point 114 88))
    local darkest
    darkest=$(convert "$shot" -crop "$((end_box[0] - box[0]))x$((end_box[1] - box[1]))+$((box[0] - g[0]))+$((box[1] - g[1]))" \
              -format '%[fx:minima.intensity]' info:)
    awk -v d="$darkest" 'BEGIN { exit !(d < 0.2) }' || fail "no check box drawn (darkest $darkest)"
    darkest=$(convert "$shot" -crop "$((end_button[0] - button[0]))x$((end_button[1] - button[1]))+$((button[0] - g[0]))+$((button[1] - g[1]))" \
              -format '%[fx:minima.intensity]' info:)
    awk -v d="$darkest" 'BEGIN { exit !(d < 0.2) }' || fail "no button drawn (darkest $darkest)"
    local corner; corner=$(convert "$shot" -crop 8x8+$((g[2] - 10))+$((g[3] - 10)) -format '%[fx:standard_deviation]' info:)
    [ "$corner" = 0 ] || fail "the dialog's face is not plain in its bottom-right corner"
    [ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp "$shot" "$TAMVISK_KEEP_SHOTS/setup-dialog-$(screen_size).png"
    echo "ok: dialog ${g[2]}x${g[3]} framed at (0, 0), banner exact at the top left, check box and button drawn"
}
# Two screenshots in a row alike: the dialog has finished painting.
dialog_shot_settles() {
    dialog_shot "$dialog" "$work/shot-a.png"
    sleep 0.2
    dialog_shot "$dialog" "$work/shot-b.png"
    [ "$(compare -metric AE "$work/shot-a.png" "$work/shot-b.png" null: 2>&1 || true)" = 0 ]
}

check_repaints() {
    dialog_shot "$dialog" "$work/before.png"
    convert -size 120x90 xc:orange "$work/orange.png"
    display -title cover -geometry +400+400 "$work/orange.png" &
    local viewer=$!
    wait_for 30 cover_viewable || { kill "$viewer"; fail "the covering window did not appear"; }
    local cover; cover=$(xdotool search --name '^cover$' | awk 'NR == 1')
    local i
    for i in $(seq 1 40); do
        xdotool windowmove --sync "$cover" $(((i * 37) % 260)) $(((i * 23) % 150))
    done
    xdotool windowmove --sync "$cover" 500 500
    wait_for 30 painted_as_before || { kill "$viewer"; fail "after 40 moves of another window over it the dialog looks different"; }
    kill "$viewer"; wait "$viewer" 2>/dev/null || true
    timeout 10 xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    wait_for 30 dialog_has_focus || fail "the dialog did not take the focus back"
    echo "ok: 40 moves of another window over the dialog, painted as before"
}
painted_as_before() {
    dialog_shot "$dialog" "$work/after.png"
    [ "$(compare -metric AE "$work/before.png" "$work/after.png" null: 2>&1 || true)" = 0 ]
}
cover_viewable() { viewable "$(xdotool search --name '^cover$' 2>/dev/null | awk 'NR == 1' || true)"; }

on_desktop() {
    size=$(screen_size)
    start_program; check_picture; check_repaints
    xdotool key Return; expect_full_screen "Enter at once"
    if [ "$size" = 800x600 ]; then return; fi
    start_program; xdotool key Tab sleep 0.1 key space sleep 0.1 key Return
    expect_windowed "Tab, Space, Enter"
    start_program; click_box; sleep 0.1; click_box; sleep 0.1; click_button
    expect_full_screen "the box clicked twice, then the button"
    start_program; click_box; sleep 0.1; click_button
    expect_windowed "the box clicked, then the button"
    start_program; xdotool key Escape; expect_cancelled "Esc"
    start_program; wmctrl -i -c "$dialog"; expect_cancelled "the close box"
    start_program; xdotool key alt+F4; expect_cancelled "Alt+F4"
}

if [ "${2:-}" = "--on-desktop" ]; then
    on_desktop
    exit 0
fi

# The desktop script starts the desktop again itself if it does not come up.
on_fresh_desktop() { "$root/scripts/with-desktop.sh" --size "$1" bash "$script" "$exe" --on-desktop; }

on_fresh_desktop 1024x768
on_fresh_desktop 800x600

# No display at all: one line on standard error, status 1, nothing started.
for driver in unset x11; do
    status=0
    if [ "$driver" = unset ]; then video=(-u SDL_VIDEODRIVER); else video=(SDL_VIDEODRIVER="$driver"); fi
    env -u DISPLAY -u WAYLAND_DISPLAY "${video[@]}" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/no-display.raw" \
        "$exe" >"$work/stdout.txt" 2>"$work/stderr.txt" || status=$?
    [ "$status" = 1 ] || fail "without a display (SDL_VIDEODRIVER $driver): exit status $status"
    [ "$(wc -l <"$work/stderr.txt")" = 1 ] && grep -q 'no display' "$work/stderr.txt" ||
        { cat "$work/stderr.txt" >&2; fail "without a display: not one clear line on standard error"; }
    [ ! -s "$work/stdout.txt" ] && [ ! -e "$work/no-display.raw" ] || fail "without a display: something was started"
    echo "ok: without a display (SDL_VIDEODRIVER $driver), status 1 and: $(cat "$work/stderr.txt")"
done
