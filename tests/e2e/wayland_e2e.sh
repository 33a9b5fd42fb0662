#!/usr/bin/env bash
# End to end on a Wayland desktop: the real program with no X display at all, on weston nested in
# an X server of the test's own with a 16:9 output (1280 x 720); keys and clicks reach weston
# through that X server. Two lives, each ending with nothing of SDL's left in the runtime folder:
#  1. The dialog accepted by Enter: full screen, the intro, the main scene as a 4:3 picture between
#     black bars, F1 shows the help sheet and Esc closes it, the panel's minimise button takes the
#     show off the screen while it goes on running, and SIGTERM ends it with status 0.
#  2. FullScreen unchecked (Tab, Space, Enter): a window with a title bar, the intro, the main
#     scene and a few seconds more (the decoration library once crashed the show a second or two
#     after its window opened), then Esc Esc: status 0.
# Usage: tests/e2e/wayland_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
exe=$(realpath "$1")
checks=(/usr/bin/python3 "$root/tests/e2e/wayland_checks.py")

make_work
runtime=$work/runtime
mkdir -m 700 "$runtime"
xvfb="" weston=""
# The desktop goes after the program, and is waited for before its folders are removed.
on_clean_up() {
    [ -n "$weston" ] && kill "$weston" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    wait 2>/dev/null || true
}

# ---- the desktop: Xvfb, weston inside it --------------------------------------------------
fifo=$work/display
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r -t 60 number <"$fifo" || fail "no X server"
export DISPLAY=":$number"
XDG_RUNTIME_DIR=$runtime weston --backend=x11-backend.so --socket=tamvisk-test --width=1280 \
    --height=720 --use-pixman --idle-time=0 >"$work/weston.log" 2>&1 &
weston=$!
weston_window=""
weston_ready() {
    [ -S "$runtime/tamvisk-test" ] || return 1
    weston_window=$(xdotool search --class '^Weston Compositor$' 2>/dev/null | head -1)
    [ -n "$weston_window" ] && import -window root "$work/desktop.png" 2>/dev/null &&
        [ "$(convert "$work/desktop.png" -format '%[fx:int(mean*255)]' info:)" -gt 20 ]
}
wait_for 120 weston_ready || { cat "$work/weston.log" >&2; fail "weston did not start"; }
# The empty desktop, once weston has finished drawing it (its background comes after its panel):
# two screenshots a second apart alike.
desktop_drawn() {
    sleep 1
    import -window root "$work/again.png" 2>/dev/null || return 1
    [ "$("${checks[@]}" picture "$work/again.png" "$work/desktop.png")" = none ] && return 0
    mv "$work/again.png" "$work/desktop.png"
    return 1
}
wait_for 60 desktop_drawn || fail "weston's desktop never settled"
xdotool windowfocus "$weston_window"

shot() { import -window root "$work/shot.png" 2>/dev/null; }
# phase_in X Y W H: the show's phase in that box of a new screenshot, in `phase`.
phase_in() { shot && phase=$("${checks[@]}" phase "$work/shot.png" "$@" "$root/resources"); }
# wait_phase WANTED SECONDS X Y W H
wait_phase() {
    local wanted=$1 seconds=$2; shift 2
    box_seen=("$@")
    is_wanted() { kill -0 "$pid" 2>/dev/null || fail "the program ended"; phase_in "${box_seen[@]}" && [ "$phase" = "$wanted" ]; }
    wait_for "$seconds" is_wanted || fail "no $wanted phase within $seconds s (last seen: ${phase:-nothing})"
}
start() {
    start_show --in "$root" --leave-dialog env -u DISPLAY WAYLAND_DISPLAY=tamvisk-test XDG_RUNTIME_DIR="$runtime" \
        SDL_AUDIODRIVER=dummy "$exe"
    dialog_shown() { kill -0 "$pid" 2>/dev/null || fail "the program ended"; shot && "${checks[@]}" dialog "$work/shot.png"; }
    wait_for 60 dialog_shown || fail "no setup dialog on the Wayland desktop"
}
# ended_with STATUS: the program ends within 30 s with STATUS and leaves no SDL file behind.
ended_with() {
    expect_end 30 "$1" "asked to end"
    ! ls "$runtime"/sdl-* >/dev/null 2>&1 || fail "left in the runtime folder: $(ls "$runtime")"
}

# ---- 1. full screen ---------------------------------------------------------------------------
full=(160 0 960 720)
start
xdotool key Return
wait_phase intro 120 "${full[@]}"
wait_phase main 240 "${full[@]}"
"${checks[@]}" bars "$work/shot.png" || fail "the full-screen picture lost its 4:3 shape"
cp "$work/shot.png" "$work/main.png"
xdotool key F1
help_shown() { shot && [ "$("${checks[@]}" differs "$work/shot.png" "$work/main.png" "${full[@]}" | cut -d. -f1)" -gt 15 ]; }
wait_for 60 help_shown || fail "F1 showed no help sheet"
xdotool key Escape
wait_phase main 60 "${full[@]}"
# weston follows the pointer only once it has moved inside its window.
xdotool mousemove 0 0 sleep 0.3 mousemove 300 300 sleep 0.3 mousemove 167 696 sleep 0.5 click 1
desktop_back() { shot && [ "$("${checks[@]}" picture "$work/shot.png" "$work/desktop.png")" = none ]; }
wait_for 60 desktop_back || fail "the minimise button left the show on the screen"
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the program ended while minimised"
kill -TERM "$pid"
ended_with 0
echo "ok: full screen: intro, main scene 4:3 between bars, help, minimised, SIGTERM: status 0"

# ---- 2. a window --------------------------------------------------------------------------------
start
xdotool key Tab sleep 0.3 key space sleep 0.3 key Return
box=""
window_shown() {
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    shot && box=$("${checks[@]}" picture "$work/shot.png" "$work/desktop.png") && [ "$box" != none ] &&
        ! "${checks[@]}" dialog "$work/shot.png"
}
wait_for 60 window_shown || fail "no show window"
read -r bx by bw bh <<<"$box"
# The 800 x 600 client area sits at the bottom of the window's box, centred, under its title bar
# (the box takes in the frame's shadow, as wide below as at the sides).
side=$(((bw - 800) / 2))
client=($((bx + side)) $((by + bh - 600 - side)) 800 600)
[ $((client[1] - by)) -ge 20 ] || fail "the window has no title bar (box $box)"
wait_phase main 240 "${client[@]}"
sleep 5
kill -0 "$pid" 2>/dev/null || fail "the program ended in the main scene"
xdotool key Escape sleep 1 key Escape
ended_with 0
echo "ok: window with a title bar: main scene, Esc Esc: status 0"
