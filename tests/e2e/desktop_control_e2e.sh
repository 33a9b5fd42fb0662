#!/usr/bin/env bash
# End to end: the show controlled from the desktop, on a private session bus (dbus-run-session)
# and a desktop of its own (Xvfb + openbox), by real third-party clients: playerctl and gdbus.
# SDL's disk audio driver captures what is heard; three tracks of this test's own (each a tone
# sweeping through a band of its own, so the sound tells the track and the place in it). In one
# life of the program:
#   playerctl lists the player; Identity, DesktopEntry, title (its e acute stored in
#   Windows-1252, published as UTF-8), file URI and length as the playlist has them; gdbus
#   introspect shows both interfaces -> during the intro Next and Pause change nothing -> status
#   follows C, X, V, X pressed in the window -> minimised, then Raise -> next (heard), with `playerctl --follow` watching
#   the title -> the track ending by itself, seen by --follow and heard -> previous, previous
#   (heard) -> play-pause twice, stop, play (each heard) -> position advancing -> volume 0.5
#   halving the heard level (measured), the + and keypad - keys and the wheel stepping it by
#   5 % -> the media keys Next, Previous, Play/Pause and Stop -> OpenUri refusing an http URI
#   with one line and playing a file:// one -> Quit: the exit roll, the program's end with
#   status 0, its bus name gone.
# Throughout, python3-dbusmock stands in for the desktop's screensaver service and records the
# calls: the screensaver is held off ("Tamvisk", "Playing music") while music plays and the show
# is on screen, and released on pause, stop, minimise and exit.
# Usage: tests/e2e/desktop_control_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
# A session bus of its own (dbus-run-session) around the private desktop.
[ -n "${TAMVISK_ON_BUS:-}" ] || TAMVISK_ON_BUS=1 exec dbus-run-session -- bash "$(realpath "$0")" "$1"
begin_e2e "$1" --size 800x600
checks() { /usr/bin/python3 "$root/tests/e2e/desktop_checks.py" "$@"; }
on_failure() {
    [ -f "$work/audio.raw" ] && { echo "heard:"; /usr/bin/python3 -c "
import sys; sys.path.insert(0, '$root/tests/e2e'); import desktop_checks, life_checks
life_checks.timeline('$work/audio.raw')" || true; }
}
ok() { echo "ok ($SECONDS s): $*"; }

player() { timeout 20 playerctl --player=tamvisk "$@" 2>/dev/null; }
call() {
    timeout 20 gdbus call --session --dest org.mpris.MediaPlayer2.tamvisk \
        --object-path /org/mpris/MediaPlayer2 --method "$@"
}
running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }
frame_now() { echo $(( $(stat -c %s "$work/audio.raw") / 8 )); }
# is WHAT COMMAND...: COMMAND's output is WHAT (polled, a generous minute).
output_is() { [ "$("${command[@]}")" = "$wanted" ]; }
is() {
    wanted=$1; shift; command=("$@")
    wait_for 60 output_is || fail "$* says '$("$@")', not '$wanted'"
}
status_is() { running; is "$1" player status; }
title_is() { running; is "$1" player metadata title; }
volume_is() { running; is "$1" player volume; }
# heard SINCE FRAME BEFORE AFTER WHAT: the capture says so (desktop_checks.py audio).
heard() {
    local since=$1 frame=$2 before=$3 after=$4 what=$5 end=$((SECONDS + 120)) rc
    while :; do
        running
        rc=0
        checks audio "$work/audio.raw" "$since" "$frame" "$before" "$after" >"$work/heard.txt" || rc=$?
        [ "$rc" = 0 ] && { ok "$what: heard $(cat "$work/heard.txt")"; return 0; }
        [ "$rc" = 1 ] && fail "$what: heard $(cat "$work/heard.txt")"
        [ "$SECONDS" -lt "$end" ] || fail "$what: heard $(cat "$work/heard.txt")"
        sleep 0.5
    done
}
# act WHAT COMMAND...: runs COMMAND, leaving the capture's frame at that moment in `at`.
act() { local what=$1; shift; running; at=$(frame_now); "$@" >/dev/null || fail "$what: '$*' failed"; }
position() { player position | cut -d. -f1; }

wait_for_window_manager

cd "$work"
checks tracks "$work" >/dev/null

# The desktop's screensaver service, as SDL asks it to hold the screensaver off.
/usr/bin/python3 -m dbusmock --session -l "$work/screensaver.log" org.freedesktop.ScreenSaver \
    /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver >/dev/null 2>&1 &
mock=$!
helpers+=($mock)
mock_up() { gdbus introspect --session --dest org.freedesktop.ScreenSaver --object-path /org/freedesktop/ScreenSaver >/dev/null 2>&1; }
wait_for 60 mock_up || fail "python3-dbusmock did not come up"
for method in "Inhibit ss u ret=1" "UnInhibit u '' pass"; do
    read -r name in out code <<<"$method"
    [ "$out" = "''" ] && out=""
    timeout 20 gdbus call --session --dest org.freedesktop.ScreenSaver --object-path /org/freedesktop/ScreenSaver \
        --method org.freedesktop.DBus.Mock.AddMethod org.freedesktop.ScreenSaver "$name" "$in" "$out" "$code" >/dev/null ||
        fail "the screensaver mock refused $name"
done
# held INHIBITS UNINHIBITS: the screensaver service has been called so often.
calls() { grep -c " $1 " "$work/screensaver.log" 2>/dev/null || true; }
held_counts() { [ "$(calls Inhibit)" = "$1" ] && [ "$(calls UnInhibit)" = "$2" ]; }
held() {
    running
    wait_for 60 held_counts "$1" "$2" ||
        fail "screensaver calls: $(calls Inhibit) Inhibit, $(calls UnInhibit) UnInhibit, not $1 and $2: $(cat "$work/screensaver.log")"
}
start_show env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$exe"

# ---- What the desktop sees -------------------------------------------------------------------
listed() { running; playerctl --list-all 2>/dev/null | grep -qx tamvisk; }
wait_for 120 listed || fail "playerctl does not list the player: $(playerctl --list-all 2>&1)"
ok "playerctl --list-all: $(playerctl --list-all | tr '\n' ' ')"
title_is "Opening Tone"
status_is Playing
property() { call org.freedesktop.DBus.Properties.Get "$1" "$2"; }
is "(<'Tamvisk'>,)" property org.mpris.MediaPlayer2 Identity
is "(<'tamvisk'>,)" property org.mpris.MediaPlayer2 DesktopEntry
is "file://$work/music/t0_opening.wav" player metadata xesam:url
is 300000000 player metadata mpris:length
ok "Identity, DesktopEntry, title, URI and length: $(player metadata | tr -s ' ' | tr '\n' ';')"
introspection=$(timeout 20 gdbus introspect --session --dest org.mpris.MediaPlayer2.tamvisk \
    --object-path /org/mpris/MediaPlayer2)
for interface in org.mpris.MediaPlayer2 org.mpris.MediaPlayer2.Player; do
    grep -q "interface $interface {" <<<"$introspection" || fail "gdbus introspect lacks $interface"
done
ok "gdbus introspect shows both interfaces"

# ---- The intro: what the keys do not do, the commands do not do ------------------------------
# The first track's first 10.3 % (30.9 s) is the intro.
if [ "$(position)" -lt 25 ]; then
    act "Next during the intro" player next
    act "Pause during the intro" player pause
    intro_over() { running; [ "$(position)" -ge 32 ]; }
    wait_for 120 intro_over || fail "the first track's position stays at $(position) s"
    title_is "Opening Tone"
    status_is Playing
    ok "Next and Pause during the intro changed nothing"
else
    echo "note: the intro had ended by the time the player was listed; its filter is not tried"
fi
intro_over() { running; [ "$(position)" -ge 32 ]; }
wait_for 120 intro_over || fail "the first track's position stays at $(position) s"

# ---- Status follows the keys pressed in the window --------------------------------------------
show_window=$(show_window_of "$pid")
xdotool windowactivate --sync "$show_window" 2>/dev/null || true
held 1 0
grep -q 'Inhibit "Tamvisk" "Playing music"' "$work/screensaver.log" ||
    fail "the screensaver is held under another name: $(cat "$work/screensaver.log")"
inhibits=1
for step in c:Paused x:Playing v:Stopped x:Playing; do
    running
    xdotool key "${step%%:*}"
    status_is "${step#*:}"
    if [ "${step#*:}" = Playing ]; then
        inhibits=$((inhibits + 1))
        held "$inhibits" $((inhibits - 1))
    else
        held "$inhibits" "$inhibits"
    fi
done
ok "status follows C, X, V, X: Paused, Playing, Stopped, Playing; the screensaver released and held again each time"
xdotool windowminimize --sync "$show_window"
held "$inhibits" "$inhibits"
call org.mpris.MediaPlayer2.Raise >/dev/null || fail "Raise failed"
raised() { running; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$show_window" ] && xwininfo -id "$show_window" | grep -q IsViewable; }
wait_for 60 raised || fail "Raise left the show $(xwininfo -id "$show_window" | grep 'Map State'), focus on $(xdotool getwindowfocus)"
inhibits=$((inhibits + 1))
held "$inhibits" $((inhibits - 1))
ok "minimised: the screensaver released; Raise: the show back with the focus, the screensaver held again"

# ---- Next, a track's own end, Previous --------------------------------------------------------
playerctl --player=tamvisk --follow metadata title >"$work/follow.txt" 2>/dev/null &
follower=$!
helpers+=($follower)
followed() { grep -qx "$1" "$work/follow.txt"; }
wait_for 60 followed "Opening Tone" || fail "playerctl --follow printed: $(cat "$work/follow.txt")"
act "next" player next
heard "$at" "$at" T0 start:T1 "playerctl next"
title_is "Café Tone"
wait_for 60 followed "Café Tone" || fail "playerctl --follow printed: $(cat "$work/follow.txt")"
ended_by_itself() { running; followed "Last Tone"; }
wait_for 120 ended_by_itself || fail "playerctl --follow printed: $(cat "$work/follow.txt")"
heard "$at" "$((at + 3 * 44100))" T1 end-start:T2 "the track's own end"
ok "playerctl --follow metadata title saw: $(tr '\n' '|' <"$work/follow.txt")"
kill "$follower" 2>/dev/null; helpers=($mock)
act "previous" player previous
heard "$at" "$at" T2 start:T1 "playerctl previous"
act "previous" player previous
heard "$at" "$at" T1 start:T0 "playerctl previous again"
title_is "Opening Tone"

# ---- Play-pause, stop, play: heard and reported -----------------------------------------------
act "play-pause" player play-pause
paused_at=$at
heard "$at" "$at" T0 silent "playerctl play-pause"
status_is Paused
act "play-pause" player play-pause
heard "$paused_at" "$at" silent resume "playerctl play-pause again"
status_is Playing
act "stop" player stop
heard "$at" "$at" T0 silent "playerctl stop"
status_is Stopped
stopped_at=$at
act "play" player play
heard "$stopped_at" "$at" silent restart "playerctl play"
status_is Playing

# ---- Position ---------------------------------------------------------------------------------
first=$(player position)
later() { running; [ "$(echo "$(player position) > $first + 1" | bc)" = 1 ]; }
wait_for 60 later || fail "the position stays at $(player position) from $first"
ok "position advances with what is heard: $first, then $(player position)"

# ---- Volume -----------------------------------------------------------------------------------
volume_is 1.000000
act "volume 0.5" player volume 0.5
volume_is 0.500000
# Measured from before the command to once it is in effect: the volume is set as it is reported.
changed_at=$(frame_now)
measured() { running; checks level-ratio "$work/audio.raw" "$at" "$changed_at" >"$work/level.txt"; }
wait_for 60 measured || fail "the capture does not reach past the volume change"
ratio=$(awk '{ print $NF }' "$work/level.txt")
[ "$(echo "$ratio > 0.47 && $ratio < 0.53" | bc)" = 1 ] || fail "volume 0.5: $(cat "$work/level.txt")"
ok "volume 0.5 halves the heard level: $(cat "$work/level.txt")"
xdotool windowactivate --sync "$show_window" 2>/dev/null || true
for step in plus:0.550000 KP_Subtract:0.500000 KP_Add:0.550000 minus:0.500000; do
    running
    xdotool key "${step%%:*}"
    volume_is "${step#*:}"
done
xdotool mousemove --window "$show_window" 400 300
for step in 4:0.550000 5:0.500000; do
    running
    xdotool click "${step%%:*}"
    volume_is "${step#*:}"
done
ok "+, keypad -, keypad +, - and the wheel up and down step the volume by 5 %"

# ---- Media keys -------------------------------------------------------------------------------
for step in XF86AudioNext:title:"Café Tone" XF86AudioPrev:title:"Opening Tone" \
            XF86AudioPlay:status:Paused XF86AudioPlay:status:Playing XF86AudioStop:status:Stopped; do
    running
    key=${step%%:*}; rest=${step#*:}
    xdotool key "$key"
    "${rest%%:*}_is" "${rest#*:}"
done
act "play" player play
status_is Playing
# The next step's check begins at its own action, which must find the track heard again: the
# capture is let run on for a second and more of sound past this play.
played_on() {
    local rc=0
    running
    checks level-ratio "$work/audio.raw" "$at" "$at" >/dev/null || rc=$?
    [ "$rc" != 2 ]
}
wait_for 60 played_on || fail "the capture stopped after play"
ok "media keys Next, Previous, Play/Pause (twice) and Stop act as B, Z, C, X and V"

# ---- OpenUri ----------------------------------------------------------------------------------
refused=$(call org.mpris.MediaPlayer2.Player.OpenUri "http://example.com/a.wav" 2>&1 || true)
grep -q "InvalidArgs" <<<"$refused" || fail "OpenUri with an http URI: $refused"
said() { grep -q 'tamvisk: desktop: OpenUri "http://example.com/a.wav" refused' "$work/out.txt"; }
wait_for 30 said || fail "no line about the refused URI"
act "OpenUri" call org.mpris.MediaPlayer2.Player.OpenUri "file://$work/extra.wav"
heard "$at" "$at" T0 start:T3 "OpenUri file://.../extra.wav"
title_is extra  # its name without the extension, as for a file named on the command line
status_is Playing
ok "OpenUri refuses http:// with one line and plays a file:// URI as a one-track list"

# ---- Quit -------------------------------------------------------------------------------------
call org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit failed"
expect_end 600 0 "Quit (675 frames of the exit roll)"
held_counts "$(calls Inhibit)" "$(calls Inhibit)" ||
    fail "the screensaver is still held after the exit: $(cat "$work/screensaver.log")"
gone() { ! playerctl --list-all 2>/dev/null | grep -qx tamvisk; }
wait_for 30 gone || fail "the bus name outlives the program"
unexpected=$(grep -v -e '^CRITICAL' -e 'OpenUri "http://example.com/a.wav" refused' "$work/out.txt" || true)
[ -z "$unexpected" ] || fail "unexpected lines: $unexpected"
ok "Quit: the exit roll, status 0, the bus name gone"
