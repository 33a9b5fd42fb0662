#!/usr/bin/env bash
# End to end: the control panel, keys and mouse of the real program with the bundled music, on an
# 800 x 600 desktop of its own (Xvfb + openbox), acted on with xdotool as a user would.
# Run 1: the pointer over the Next button makes it glow (screenshots against the scene without
# the pointer there); a click on Next makes the next track of the playlist sound (the captured
# output of SDL's disk driver is a passage of the first track before the click and of the
# second track after it); F1 lays the help sheet over the dimmed scene; Esc hides help, Esc
# starts the exit roll, Esc ends the program at once with exit code 0.
# Run 2: the minimise button gives the desktop back with the window minimised; restoring it
# from the window manager (as a taskbar does) brings the show back full screen; Esc starts the
# exit roll, which ends the program by itself with exit code 0.
# Usage: tests/e2e/panel_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --size 800x600
checks() { /usr/bin/python3 "$root/tests/e2e/panel_checks.py" "$@"; }

shot() { import -window root "$work/$1.png" 2>/dev/null; }
# Our own window, by process: another desktop's programs never get in the way.
window_id() { show_window_of "$pid"; }
running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }

# The show's window covers the screen in full-screen state.
covers_screen() {
    local info
    [ -n "$id" ] || id=$(window_id)
    [ -n "$id" ] || return 1
    info=$(xwininfo -id "$id" 2>/dev/null) || return 1
    grep -q 'Map State: IsViewable' <<<"$info" &&
        [ "$(awk '/Absolute upper-left X/ { print $4 }' <<<"$info")" = 0 ] &&
        [ "$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$info")" = 0 ] &&
        [ "$(awk '/ Width:/ { print $2 }' <<<"$info")x$(awk '/ Height:/ { print $2 }' <<<"$info")" = 800x600 ] &&
        xprop -id "$id" _NET_WM_STATE | grep -q _NET_WM_STATE_FULLSCREEN
}

# The show is on screen and shows the main scene (after the flash).
shows_main_scene() {
    running
    covers_screen && shot scene || return 1
    [ "$(phase_shown "$work/scene.png")" = main ]
}

run_show() {
    id=""
    start_show
    # The intro runs over the first 10.3 % of the first track; keys wait for its end.
    wait_for 180 shows_main_scene || {
        [ -n "$id" ] && { xwininfo -id "$id" >&2 2>/dev/null || true; }
        fail "the main scene never came (window ${id:-none}, seen as $(phase_shown "$work/scene.png" 2>&1))"
    }
}

# The panel stands still once its artwork either side of the title slot does not move; the title
# scrolling in the slot (columns 192 to 364) moves on every frame, by more the faster they come.
panel_steady() {
    shot "$1-a" && sleep 0.2 && shot "$1-b" &&
        checks steady "$work/$1-a.png" "$work/$1-b.png" 0 560 191 599 >/dev/null &&
        checks steady "$work/$1-a.png" "$work/$1-b.png" 365 560 470 599 >/dev/null
}

# The window manager answers before anything is started.
wait_for_window_manager

cd "$root"
read_playlist_file() { sed -n "$(($1 + 2))p" music/music.cfg | cut -d@ -f1; }
decode() {
    case $1 in
        *.ogg) oggdec -Q -o "$2" "music/$1" ;;
        *.mp3) lame --quiet --decode "music/$1" "$2" ;;
        *) sox "music/$1" -b 16 "$2" ;;
    esac
}
decode "$(read_playlist_file 0)" "$work/first.wav"
decode "$(read_playlist_file 1)" "$work/second.wav"

# ---- Run 1: glow, Next, help, Esc ---------------------------------------------------------
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
run_show
echo "ok: the main scene after the intro"

# The scene without the pointer on the panel, once the panel has come back and stands still.
xdotool mousemove 200 300
wait_for 30 panel_steady away || fail "the panel never stood still"
cp "$work/away-b.png" "$work/away.png"
xdotool mousemove 423 587
glows() { shot hover && checks glow "$work/away.png" "$work/hover.png" 423 587 >"$work/glow.txt"; }
wait_for 30 glows || fail "no glow over the Next button: $(cat "$work/glow.txt")"
echo "ok: the Next button glows: $(cat "$work/glow.txt")"

# Click Next: what was heard before is the first track, what is heard after it the second.
frames_heard() { echo $(($(stat -c %s "$work/audio.raw") / 8)); }
before=$(frames_heard)
xdotool click 1
clicked=$(frames_heard)
heard_after() { [ "$(frames_heard)" -gt $((clicked + 3 * 44100)) ]; }
wait_for 60 heard_after || fail "the output stopped after the click"
checks audio "$work/audio.raw" $((before - 3 * 44100)) "$work/first.wav" "$work/second.wav" \
    >"$work/audio.txt" || fail "before the click: $(cat "$work/audio.txt")"
echo "ok: before the click, the output $(cat "$work/audio.txt")"
checks audio "$work/audio.raw" $((clicked + 44100)) "$work/second.wav" "$work/first.wav" \
    >"$work/audio.txt" || fail "after clicking Next: $(cat "$work/audio.txt")"
echo "ok: after clicking Next, the output $(cat "$work/audio.txt")"

# F1: the help sheet over the dimmed scene. The scene keeps moving, so it is compared with a
# frame taken just before.
xdotool mousemove 200 300
wait_for 30 panel_steady scene || fail "the panel never stood still"
cp "$work/scene-b.png" "$work/before-help.png"
xdotool key F1
helps() { shot help && checks help "$work/before-help.png" "$work/help.png" resources >"$work/help.txt"; }
wait_for 30 helps || fail "no help sheet after F1: $(cat "$work/help.txt")"
echo "ok: F1 shows the help sheet: $(cat "$work/help.txt")"

xdotool key Escape
help_gone() { shot nohelp && ! checks help "$work/before-help.png" "$work/nohelp.png" resources >/dev/null; }
wait_for 30 help_gone || fail "Esc did not hide help"
running
echo "ok: Esc hides help and the show goes on"
xdotool key Escape
# The exit roll dims the scene and scrolls the exit picture up from the bottom edge.
dimmed() { shot roll && [ "$(convert "$work/roll.png" -crop 800x400+0+0 -format '%[fx:mean < 0.3 ? 1 : 0]' info:)" = 1 ]; }
wait_for 30 dimmed || fail "Esc did not start the exit roll"
running
echo "ok: the next Esc starts the exit roll"
xdotool key Escape
expect_end 120 0 "Esc during the exit roll"
echo "ok: Esc during the exit roll ends the program at once with exit code 0"

# ---- Run 2: minimise and restore ----------------------------------------------------------
export SDL_AUDIODRIVER=dummy
unset SDL_DISKAUDIOFILE
# A grey desktop, so that the desktop coming back can be told from the show's window.
grey_desktop
run_show

map_state() { xwininfo -id "$id" | awk '/Map State:/ { print $3 }'; }
wm_state() { xprop -id "$id" WM_STATE | awk '/window state:/ { print $3 }'; }
desktop_back() {
    [ "$(map_state)" = IsUnMapped ] && [ "$(wm_state)" = Iconic ] && shot desktop &&
        [ "$(convert "$work/desktop.png" -format '%[fx:abs(mean - 0.5) < 0.02 ? 1 : 0]' info:)" = 1 ]
}
show_is_back() { covers_screen && shows_main_scene; }

# As a user does: point at the minimise button, see it glow, click.
xdotool mousemove 200 300
wait_for 30 panel_steady away || fail "the panel never stood still"
cp "$work/away-b.png" "$work/away.png"
xdotool mousemove 5 580
glows_on_minimise() { shot hover && checks glow "$work/away.png" "$work/hover.png" 5 581 8 >"$work/glow.txt"; }
wait_for 30 glows_on_minimise || fail "no glow over the minimise button: $(cat "$work/glow.txt")"
xdotool click 1
wait_for 30 desktop_back || fail "the minimise button did not give the desktop back (map state $(map_state), WM state $(wm_state))"
running
echo "ok: the minimise button gives the desktop back, the window iconic"

# Restore from the window manager as a taskbar does. The first restore re-enters full screen
# and the window procedure minimises the window once more as it does so; a further restore
# then brings the show up. Each restore waits for the window to settle before the next.
restores=0
until show_is_back; do
    [ "$restores" -lt 5 ] || fail "the show did not come back after $restores restores"
    xdotool windowactivate "$id" 2>/dev/null || true
    restores=$((restores + 1))
    settled() { show_is_back || { [ "$(map_state)" = IsUnMapped ] && [ "$(wm_state)" = Iconic ]; }; }
    sleep 0.5
    wait_for 30 settled || fail "the window did not settle after restore $restores"
done
echo "ok: the show is back full screen after $restores restores from the window manager"

xdotool key Escape
# The roll is 675 frames: on a busy machine's few frames a second, minutes.
expect_end 1200 0 "the end of the exit roll"
echo "ok: Esc starts the exit roll, whose end ends the program with exit code 0"
[ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp "$work"/*.png "$TAMVISK_KEEP_SHOTS"/
exit 0
