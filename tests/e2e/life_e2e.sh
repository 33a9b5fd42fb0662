#!/usr/bin/env bash
# End to end: one continuous life of the real program, as a user meets it, on an 800 x 600
# desktop of its own (Xvfb + openbox), with three short tracks made here (each a tone sweeping
# through a band of its own, so the captured sound tells the track and the place in it) and SDL's
# disk audio driver capturing what is heard. In one run:
#   the setup dialog answered with Enter -> the show's black window -> the intro picture, then
#   both captions over it -> the white flash -> the main scene: background, panel, title in the
#   slot, particles moving, the rosette's region -> the glow over a panel button under the
#   pointer -> F1 help over the dimmed scene, closed by Space, and once more, closed by a click
#   -> V, X (after V: from the beginning), B, Z, C, X (after C: on from the same place), and the
#   panel's Next, Previous and Pause, each heard to do what it must -> the panel sliding
#   away by itself after its 2000 shown frames and back on a pointer move -> the panel's Play
#   (on from where Pause left the track) -> B, then a track ending by
#   itself and the next starting, the last wrapping to the first -> Esc -> the exit roll -> the
#   program's end with exit code 0.
# Screenshots are checked by regions against the show's own pictures (life_checks.py,
# panel_checks.py); every step waits for its condition with a generous deadline.
# Usage: tests/e2e/life_e2e.sh path/to/tamvisk   (from the project root)
# TAMVISK_KEEP_SHOTS=folder keeps the screenshots and the capture's timeline.
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --size 800x600
keep() {
    [ -n "${TAMVISK_KEEP_SHOTS:-}" ] || return 0
    cp "$work"/*.png "$TAMVISK_KEEP_SHOTS"/ 2>/dev/null || true
    life timeline "$work/audio.raw" >"$TAMVISK_KEEP_SHOTS/timeline.txt" 2>&1 || true
}
on_failure() {
    keep
    [ -f "$work/audio.raw" ] && { echo "heard:"; life timeline "$work/audio.raw" || true; }
}
life() { /usr/bin/python3 "$root/tests/e2e/life_checks.py" "$@"; }
checks() { /usr/bin/python3 "$root/tests/e2e/panel_checks.py" "$@"; }

shot() { import -window root "$work/$1.png" 2>/dev/null; }
running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }
ok() { echo "ok ($SECONDS s): $*"; }

wait_for_window_manager
grey_desktop

cd "$work"
life tracks "$work" >/dev/null
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"

# ---- The dialog, the intro, the flash -----------------------------------------------------
# The watcher grabs the screen from before the dialog is answered until the main scene stands.
life watch-start "$work" "$root/resources" 600 >"$work/start.txt" 2>&1 &
watcher=$!
helpers+=($watcher)
start_show
ok "the setup dialog answered with Enter"

status=0
wait "$watcher" || status=$?
helpers=()
[ "$status" = 0 ] || fail "the start of the show: $(cat "$work/start.txt")"
ok "the start of the show, $(cat "$work/start.txt")"

# ---- The main scene -----------------------------------------------------------------------
xdotool mousemove 200 300
main_scene() {
    running
    shot scene-a && shot scene-b &&
        life main-scene "$work/scene-a.png" "$work/scene-b.png" "$root/resources" >"$work/main.txt"
}
wait_for 120 main_scene || fail "the main scene: $(cat "$work/main.txt")"
ok "the main scene: $(cat "$work/main.txt")"

# ---- The glow over a panel button ---------------------------------------------------------
panel_steady() {
    running
    shot "$1-a" && shot "$1-b" &&
        checks steady "$work/$1-a.png" "$work/$1-b.png" 0 560 470 599 >/dev/null
}
wait_for 120 panel_steady rest || fail "the panel never stood still"
cp "$work/rest-b.png" "$work/rest.png"
# The pointer moves within the Pause button at every look, which also brings the panel back
# should it have chosen this moment to slide away.
nudge=0
glows() {
    running
    nudge=$((1 - nudge))
    xdotool mousemove $((408 + nudge)) 587
    shot hover && checks glow "$work/rest.png" "$work/hover.png" 409 587 >"$work/glow.txt"
}
wait_for 120 glows || fail "no glow over the Pause button: $(cat "$work/glow.txt")"
ok "the Pause button glows under the pointer: $(cat "$work/glow.txt")"

# ---- Help ---------------------------------------------------------------------------------
xdotool mousemove 200 300
helps() { running; shot help && checks help "$work/before-help.png" "$work/help.png" "$root/resources" >"$work/help.txt"; }
help_gone() { running; shot nohelp && ! checks help "$work/before-help.png" "$work/nohelp.png" "$root/resources" >/dev/null; }
open_help() {
    wait_for 120 panel_steady scene || fail "the panel never stood still"
    cp "$work/scene-b.png" "$work/before-help.png"
    xdotool key F1
    wait_for 120 helps || fail "no help sheet after F1: $(cat "$work/help.txt")"
}
open_help
ok "F1 lays the help sheet over the dimmed scene: $(cat "$work/help.txt")"
xdotool key space
wait_for 120 help_gone || fail "Space did not close help"
ok "Space closes help"
open_help
xdotool click 1
wait_for 120 help_gone || fail "a click did not close help"
ok "F1 opens help again, a click closes it"

# ---- Keys and buttons, heard --------------------------------------------------------------
frames_heard() { echo $(($(stat -c %s "$work/audio.raw") / 8)); }
previous=0   # the frame of the capture at the action before
heard_as() {  # heard_as FRAME BEFORE AFTER: fails the test at once on a wrong outcome
    running
    local status=0
    life audio "$work/audio.raw" "$previous" "$1" "$2" "$3" >"$work/audio.txt" || status=$?
    [ "$status" = 1 ] && fail "$what: $(cat "$work/audio.txt")"
    [ "$status" = 0 ]
}
# expect WHAT BEFORE AFTER COMMAND...: runs COMMAND and waits to hear AFTER follow BEFORE.
expect() {
    what=$1
    local before=$2 after=$3 at
    shift 3
    at=$(frames_heard)
    "$@"
    wait_for 120 heard_as "$at" "$before" "$after" || fail "$what: $(cat "$work/audio.txt")"
    previous=$at
    ok "$what: $(cat "$work/audio.txt")"
}
button() { xdotool mousemove "$1" 587 click 1; }

# V and X first: the first track starts again from its beginning, so that it lasts through
# the steps that follow whatever the time the steps before took.
expect "V stops" T0 silent xdotool key v
expect "X after V plays the track again from its beginning" silent restart xdotool key x
expect "B plays the next track from its beginning" T0 start:T1 xdotool key b
expect "Z plays the previous track from its beginning" T1 start:T0 xdotool key z
expect "C pauses" T0 silent xdotool key c
expect "X after C plays on from where it paused" silent resume xdotool key x
expect "the Next button plays the next track from its beginning" T0 start:T1 button 423
expect "the Previous button plays the previous track from its beginning" T1 start:T0 button 381
expect "the Pause button pauses" T0 silent button 409

# ---- The panel slides away by itself, and back on a pointer move --------------------------
# (while the music is paused, so that no change of track brings it back meanwhile)
xdotool mousemove 200 300
away() { running; shot away && life panel-away "$work/away.png" "$root/resources" >"$work/away.txt"; }
# Away, and done sliding: two looks alike.
stays_away() {
    away && shot still && life panel-away "$work/still.png" "$root/resources" >/dev/null &&
        checks steady "$work/away.png" "$work/still.png" 0 560 470 599 >/dev/null
}
wait_for 1200 stays_away || fail "the panel never slid away: $(cat "$work/away.txt")"
ok "the panel slides away by itself: $(cat "$work/away.txt")"
xdotool mousemove 210 310
back() { running; shot back && life panel-back "$work/back.png" "$work/rest.png" >"$work/back.txt"; }
wait_for 120 back || fail "the panel did not come back on a pointer move: $(cat "$work/back.txt")"
ok "a pointer move brings the panel back: $(cat "$work/back.txt")"

expect "the Play button plays on from where it paused" silent resume button 394

# ---- Tracks end by themselves; the list wraps ---------------------------------------------
xdotool mousemove 200 300
expect "B plays the next track from its beginning" T0 start:T1 xdotool key b
expect "the middle track ends by itself and the last one follows" T1 end-start:T2 true
expect "the last track ends by itself and the list wraps to the first" T2 end-start:T0 true

# ---- Esc: the exit roll, and the end ------------------------------------------------------
xdotool key Escape
rolls() {
    running
    shot roll-a && shot roll-b && life roll "$work/roll-a.png" "$work/roll-b.png" "$root/resources" >"$work/roll.txt"
}
wait_for 120 rolls || fail "Esc did not start the exit roll: $(cat "$work/roll.txt")"
ok "Esc starts the exit roll: $(cat "$work/roll.txt")"
expect_end 1200 0 "the end of the exit roll"
ok "the exit roll ends the program with exit code 0"
keep
exit 0
