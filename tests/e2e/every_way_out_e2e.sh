#!/usr/bin/env bash
# End to end: every way out of the running show, as one table, in full-screen starts on a
# 1024 x 768 desktop (every way) and on an 800 x 600 one (the ways that need no exit roll, which
# takes 675 frames): the window manager's close, Esc during the intro, Esc twice after it, the
# exit roll running to its end, the panel's exit button, SIGINT, SIGTERM and SIGHUP. Each must end
# the program with status 0, leave the screen at the desktop's size, leave nothing in its
# temporary folder, and leave the sound device (SDL's disk driver, a file here) held by no one.
# Frames are counted from outside (tests/e2e/support/frame_counter.c), so that the roll's own end
# is told from a second Esc by frames, never by time.
# Usage: tests/e2e/every_way_out_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
exe=$(realpath "$1")
script=$(realpath "$0")

counter_library=${TAMVISK_FRAME_COUNTER_LIBRARY:-$(dirname "$exe")/libtamvisk_frame_counter.so}
[ -f "$counter_library" ] || { echo "FAIL: no frame counter library at $counter_library" >&2; exit 1; }
export TAMVISK_FRAME_COUNTER_LIBRARY=$counter_library

if [ "${2:-}" != --on-desktop ]; then
    "$root/scripts/with-desktop.sh" --size 1024x768 bash "$script" "$exe" --on-desktop \
        close esc_intro esc_twice exit_roll_end exit_button INT TERM HUP
    "$root/scripts/with-desktop.sh" --size 800x600 bash "$script" "$exe" --on-desktop \
        close esc_intro esc_twice INT TERM HUP
    exit 0
fi
shift 2
ways=("$@")

make_work
fail() {
    echo "FAIL: $(screen_size): $way: $*" >&2
    cat "$dir/err.txt" >&2 || true
    [ -z "${TAMVISK_KEEP_SHOTS:-}" ] || import -window root "$TAMVISK_KEEP_SHOTS/$way-failed.png" || true
    exit 1
}

# A long track keeps the intro up for two minutes (10.3 % of it), however slowly the program
# starts under load; a short one ends it at once.
sox -n -r 8000 -b 8 -c 1 "$work/long.wav" synth 1200 sine 220 vol 0.3
sox -n -r 8000 -c 1 "$work/short.wav" synth 3 sine 330 vol 0.3

screen_size() { xdpyinfo | awk '/dimensions:/ && !seen { print $2; seen = 1 }'; }
show_id() { show_window_of "$pid"; }
frames() { local n; n=$(cat "$dir/frames.txt" 2>/dev/null || echo 0); echo $((10#${n:-0})); }
# Waits for the program to end while frames keep coming; fails when none comes for a minute or
# more than $1 frames pass.
wait_for_end_within_frames() {
    local limit=$1 start last moved_at
    start=$(frames); last=$start; moved_at=$SECONDS
    until ended; do
        [ "$(frames)" != "$last" ] && { last=$(frames); moved_at=$SECONDS; }
        [ $((SECONDS - moved_at)) -lt 60 ] || fail "no frame for a minute, at $((last - start)) frames"
        [ $((last - start)) -le "$limit" ] || fail "still running $((last - start)) frames later"
        sleep 0.2
    done
    ending_frames=$(($(frames) - start))
}
frames_moving() { local a; a=$(frames); sleep 3; [ "$(frames)" != "$a" ] && echo drawing || echo "not drawing"; }
show_has_focus() { [ -n "$(show_id)" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(show_id)" ]; }
# The disk driver's file is open in the program: the sound device is in use.
device_open() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -- "$dir/sound.raw"; }
device_free() { ! fuser -s "$dir/sound.raw" 2>/dev/null; }

# The keyboard focus on the show's window, and known to the program: a frame is drawn only once
# every waiting event has been taken, so two frames after the focus came it has taken that too.
focus_show() {
    local seen
    wait_for 60 show_has_focus || { timeout 10 xdotool windowactivate --sync "$(show_id)" 2>/dev/null || true; }
    wait_for 30 show_has_focus || fail "the show's window does not have the keyboard focus"
    seen=$(frames)
    frames_after() { [ "$(frames)" -ge $((seen + 2)) ]; }
    wait_for 120 frames_after || fail "no frame after the focus came"
}

# Pointer to a point of the 800 x 600 drawing surface, scaled onto the full-screen window.
point_at() {
    local size w h
    size=$(screen_size); w=${size%x*}; h=${size#*x}
    xdotool mousemove $(($1 * w / 800)) $(($2 * h / 600))
}

run_way() {
    local track=short.wav size_before status
    dir=$work/$way
    mkdir -p "$dir/tmp" "$dir/music"
    [ "$way" = esc_intro ] && track=long.wav
    cp "$work/$track" "$dir/music/"
    printf '1\n%s@Way out: %s@\n' "$track" "$way" >"$dir/music/music.cfg"
    size_before=$(screen_size)
    cd "$dir"
    start_show --output "$dir/err.txt" env TMPDIR="$dir/tmp" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/sound.raw" \
        LD_PRELOAD="$TAMVISK_FRAME_COUNTER_LIBRARY" TAMVISK_FRAME_COUNTER="$dir/frames.txt" "$exe"
    if [ "$way" = esc_intro ]; then
        wait_for 120 in_phase intro || fail "the intro never showed"
    else
        wait_for 120 in_phase main || fail "the main scene never showed"
    fi
    wait_for 30 device_open || fail "the sound device was never opened"
    # The roll takes 675 frames: a second Esc ends the program well before; the roll's own end
    # and the exit button's roll not before about that many.
    ending_frames=""
    case $way in
        close) wmctrl -c Tamvisk ;;
        esc_intro)
            focus_show
            in_phase intro || fail "the intro was over before Esc (the track is 20 minutes long)"
            xdotool key Escape
            wait_for_end_within_frames 300 ;;
        esc_twice)
            focus_show; xdotool key Escape; sleep 0.2; xdotool key Escape
            wait_for_end_within_frames 400 ;;
        exit_roll_end)
            focus_show; xdotool key Escape
            wait_for_end_within_frames 1500
            [ "$ending_frames" -ge 600 ] || fail "ended after $ending_frames frames, before the roll's end" ;;
        exit_button)
            point_at 400 300; sleep 0.2; point_at 6 595; sleep 0.2
            xdotool click 1
            wait_for_end_within_frames 1500
            [ "$ending_frames" -ge 600 ] || fail "ended after $ending_frames frames, before the roll's end" ;;
        *) kill -s "$way" "$pid" ;;
    esac
    wait_for 120 ended || fail "the program did not end ($(frames) frames presented, still $(frames_moving))"
    status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" = 0 ] || fail "exit status $status, not 0"
    [ "$(screen_size)" = "$size_before" ] || fail "the screen was left at $(screen_size), not $size_before"
    [ -z "$(ls -A "$dir/tmp")" ] || fail "left in its temporary folder: $(ls -A "$dir/tmp")"
    device_free || fail "the sound device is still held"
    if grep -aqiE 'sanitizer|segmentation|core dumped|terminate called' "$dir/err.txt"; then fail "crashed"; fi
    echo "ok: $size_before: $way: status 0${ending_frames:+ after $ending_frames frames}, screen $size_before, temporary folder empty, sound device free"
    cd "$work"
}

for way in ${TAMVISK_WAY:-"${ways[@]}"}; do
    run_way
done
