#!/usr/bin/env bash
# End to end: one short life of the real program, in a working folder of its own whose playlist
# holds one test-made 30-second tone (so the intro, the first 10.3 % of it, passes in about 3 s):
# the setup dialog accepted with Return, the intro played past, the main scene, F1's help sheet,
# Esc hiding it, Esc starting the exit roll, and the roll's own end ending the program with exit
# code 0. Short enough to run on a sanitized build as well: any AddressSanitizer, LeakSanitizer or
# UndefinedBehaviorSanitizer report in the program's output fails it.
# Usage: tests/e2e/short_life_e2e.sh path/to/tamvisk   (TAMVISK_KEEP_SHOTS=folder keeps the shots)
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --size 800x600
sanitizer_said_something() {
    grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: (Address|UndefinedBehavior)Sanitizer' "$work/out.txt"
}
running() {
    sanitizer_said_something && fail "a sanitizer report"
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
}
checks() { /usr/bin/python3 "$root/tests/e2e/panel_checks.py" "$@"; }
shot() { import -window root "$work/$1.png" 2>/dev/null; }

mkdir "$work/music"
sox -n -r 22050 -c 1 -b 16 "$work/music/tone.wav" synth 30 sine 110 vol 0.5
printf '1\ntone.wav@A test tone@\n' >"$work/music/music.cfg"

cd "$work"
start_show env SDL_AUDIODRIVER=dummy "$exe"

# The show's own window, mapped (a screenshot of the dialog alone is not the show), shows the main
# scene once the intro has played.
shows_main_scene() {
    running
    show_id=$(show_window_of "$pid")
    [ -n "$show_id" ] && xwininfo -id "$show_id" 2>/dev/null | grep -q 'Map State: IsViewable' || return 1
    shot scene || return 1
    [ "$(phase_shown "$work/scene.png")" = main ]
}
wait_for 240 shows_main_scene || fail "the main scene never came"
echo "ok: the setup dialog accepted, the intro played past, the main scene shown"

# F1: the help sheet over the dimmed scene, compared with a frame taken just before once the
# panel stands still.
panel_steady() {
    running
    shot steady-a && sleep 0.2 && shot steady-b &&
        checks steady "$work/steady-a.png" "$work/steady-b.png" 0 560 470 599 >/dev/null
}
xdotool mousemove 200 300
wait_for 60 panel_steady || fail "the panel never stood still"
cp "$work/steady-b.png" "$work/before-help.png"
# The keys go to the focused window: the show's own, once the window manager has given it focus.
timeout 10 xdotool windowactivate --sync "$show_id" 2>/dev/null || true
show_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$show_id" ]; }
wait_for 30 show_has_focus || fail "the show's window did not take the keyboard focus"
# F1 only ever shows help, so it is pressed again at each look until the sheet is there.
helps() {
    running
    xdotool key F1
    sleep 0.5
    shot help && checks help "$work/before-help.png" "$work/help.png" "$root/resources" >"$work/help.txt"
}
wait_for 60 helps || fail "no help sheet after F1: $(cat "$work/help.txt")"
echo "ok: F1 shows the help sheet"

xdotool key Escape
help_gone() { running; shot nohelp && ! checks help "$work/before-help.png" "$work/nohelp.png" "$root/resources" >/dev/null; }
wait_for 60 help_gone || fail "Esc did not hide help"
echo "ok: Esc hides help"

xdotool key Escape
status=0
wait_for 300 ended || fail "the exit roll did not end the program"
wait "$pid" || status=$?
pid=""
sanitizer_said_something && fail "a sanitizer report"
[ "$status" = 0 ] || fail "exit status $status at the end of the exit roll"
echo "ok: Esc starts the exit roll, whose end ends the program with exit code 0"
