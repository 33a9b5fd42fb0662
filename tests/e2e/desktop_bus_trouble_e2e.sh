#!/usr/bin/env bash
# End to end: the show without a usable session bus, as one table of cases, each one short life
# of the real program on a desktop of its own (Xvfb + openbox) with a session bus of the case's
# own (dbus-daemon) or none:
#   no_bus        no session bus at all            -> one line, the show goes on; closed by the
#                                                     window manager
#   name_refused  the bus's policy refuses the name -> one line, the show goes on; SIGTERM
#   name_taken    another program holds the name   -> no line: the player is listed as
#                                                     tamvisk.instance<pid> and answers; SIGINT
#   bus_killed    the bus daemon killed mid-run    -> one line, the show goes on; Esc twice
# Each life must end with status 0 within 30 s of the way out, and the show must go on after the
# line: sound keeps coming (SDL's disk audio driver) and the program keeps drawing (two screen
# shots a moment apart differ).
# Usage: tests/e2e/desktop_bus_trouble_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --size 800x600
bus_pid=""
holder=""
on_clean_up() {
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
}
failures=0
case=""
problem() { echo "$case: FAIL: $*" >&2; [ -f "$work/out.txt" ] && grep -v '^CRITICAL' "$work/out.txt" >&2; failures=$((failures + 1)); }

wait_for_window_manager

mkdir -p "$work/music"
sox -n -r 22050 -c 1 "$work/music/tone.wav" synth 60 sine 440 vol 0.3
printf '1\ntone.wav@Tone@\n' >"$work/music/music.cfg"

# A session bus of the case's own; CONFIG_EXTRA goes into its policy.
start_bus() {
    cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
    $1
  </policy>
</busconfig>
CONF
    rm -f "$work/address.txt"
    dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 --nosyslog >"$work/address.txt" 2>/dev/null &
    bus_pid=$!
    address_known() { [ -s "$work/address.txt" ]; }
    wait_for 30 address_known || return 1
    export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/address.txt")
}
stop_bus() { [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null; wait "$bus_pid" 2>/dev/null || true; bus_pid=""; }

said() { grep -q "$1" "$work/out.txt"; }
captured() { stat -c %s "$work/audio.raw" 2>/dev/null || echo 0; }
# The show goes on: a second of sound more, and the picture moving.
goes_on() {
    local from more
    from=$(captured)
    grew() { more=$(captured); [ $((more - from)) -gt $((44100 * 8)) ]; }
    wait_for 60 grew || { problem "no more sound after the line"; return 1; }
    import -window root "$work/a.png" 2>/dev/null
    moved() {
        import -window root "$work/b.png" 2>/dev/null
        [ "$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)" != 0 ]
    }
    wait_for 60 moved || { problem "the picture stands still after the line"; return 1; }
}
# leave WAY: the way out, then status 0 within 30 s.
leave() {
    local status=0 start=$SECONDS
    case $1 in
        close) wmctrl -c Tamvisk ;;
        TERM | INT) kill -"$1" "$pid" ;;
        esc) xdotool key Escape Escape ;;  # the exit roll, then the end at once
    esac
    wait_for 30 ended || { problem "still running 30 s after $1"; kill -9 "$pid"; }
    wait "$pid" || status=$?
    pid=""
    [ "$status" = 0 ] || { problem "exit status $status after $1"; return 1; }
    echo "$case: ok: ended by $1 with status 0 in $((SECONDS - start)) s"
}
start_case_show() {
    rm -f "$work/audio.raw"
    start_show --in "$work" --leave-dialog env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$exe"
    accept_setup_dialog "$pid" || { problem "the setup dialog"; return 1; }
    local show=""
    show_up() { show=$(show_window_of "$pid"); [ -n "$show" ]; }
    wait_for 60 show_up || { problem "no show window"; return 1; }
    timeout 10 xdotool windowactivate --sync "$show" 2>/dev/null || true
}

for case in no_bus name_refused name_taken bus_killed; do
    case $case in
    no_bus)
        export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here"
        start_case_show || continue
        line="tamvisk: desktop: no session bus"
        wait_for 60 said "$line" || { problem "no line '$line'"; }
        goes_on && leave close
        ;;
    name_refused)
        start_bus '<deny own_prefix="org.mpris.MediaPlayer2.tamvisk"/>' || { problem "no bus"; continue; }
        start_case_show || continue
        line="tamvisk: desktop: the session bus refused the name org.mpris.MediaPlayer2.tamvisk"
        wait_for 60 said "$line" || { problem "no line '$line'"; }
        goes_on && leave TERM
        stop_bus
        ;;
    name_taken)
        start_bus "" || { problem "no bus"; continue; }
        /usr/bin/python3 -m dbusmock --session org.mpris.MediaPlayer2.tamvisk /holder org.example.Holder >/dev/null 2>&1 &
        holder=$!
        held() { playerctl --list-all 2>/dev/null | grep -qx tamvisk; }
        wait_for 60 held || { problem "the holder did not take the name"; continue; }
        start_case_show || continue
        listed() { playerctl --list-all 2>/dev/null | grep -qx "tamvisk.instance$pid"; }
        if wait_for 60 listed; then
            echo "$case: ok: playerctl lists $(playerctl --list-all | tr '\n' ' ')"
            [ "$(playerctl --player="tamvisk.instance$pid" metadata title)" = Tone ] || problem "the second name does not answer"
        else
            problem "not listed as tamvisk.instance$pid: $(playerctl --list-all 2>&1 | tr '\n' ' ')"
        fi
        grep -q 'tamvisk: desktop' "$work/out.txt" && problem "a line for a name another instance holds"
        goes_on && leave INT
        kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null || true; holder=""
        stop_bus
        ;;
    bus_killed)
        start_bus "" || { problem "no bus"; continue; }
        start_case_show || continue
        listed() { playerctl --list-all 2>/dev/null | grep -qx tamvisk; }
        wait_for 60 listed || problem "not listed before the bus went"
        kill -9 "$bus_pid"; wait "$bus_pid" 2>/dev/null || true; bus_pid=""
        line="tamvisk: desktop: the session bus has gone"
        wait_for 60 said "$line" || { problem "no line '$line'"; }
        goes_on && leave esc
        ;;
    esac
    lines=$(grep -c '^tamvisk: desktop' "$work/out.txt" || true)
    [ "$case" = name_taken ] || [ "$lines" = 1 ] || problem "$lines lines from the desktop, not one"
    echo "$case: said: $(grep '^tamvisk:' "$work/out.txt" | tr '\n' ' ')"
    [ -n "$pid" ] && { kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; pid=""; }
done
[ "$failures" = 0 ] || { echo "FAIL: $failures problem(s)" >&2; exit 1; }
echo "every case: ok"
