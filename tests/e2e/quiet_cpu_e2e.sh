#!/usr/bin/env bash
# End to end: what the show costs the processor, measured from outside. The real program, full
# screen on an 800 x 600 desktop of its own, plays two tones of 40 s each (440 Hz, then 660 Hz)
# through SDL's disk audio driver, with the frame counter preloaded
# (tests/e2e/support/frame_counter.c: frames presented, and the process CPU spent inside them).
# - Main scene, 20 s: the process's CPU (utime + stime from /proc) is at most 1.1 x the CPU its
#   frames took from clear to present: waiting between frames costs at most a tenth. A frame
#   pacer that spins for its 10 ms costs more than the frame itself.
# - Minimised through the panel's button, 10 s: no frame is presented and the process uses at
#   most 5 % of one core; the playing tone still ends and the other one is heard.
# - Restored from the window manager (as a taskbar does): frames come again, the main scene shows.
# Every bound is a ratio or a share of a core, measured over the same span, so a slow or busy
# machine changes the figures printed, not the verdict.
# Usage: tests/e2e/quiet_cpu_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
exe=$(realpath "$1")
frame_counter_library
on_private_desktop --size 800x600
make_work

# Two tones the output can tell apart, as the playlist of a folder of its own.
mkdir -p "$work/show/music"
/usr/bin/python3 - "$work/show/music" <<'PY'
import math, struct, sys, wave
for name, hz in (("low.wav", 440), ("high.wav", 660)):
    with wave.open(f"{sys.argv[1]}/{name}", "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
        one = [int(12000 * math.sin(2 * math.pi * hz * i / 44100)) for i in range(44100)]
        second = b"".join(struct.pack("<hh", v, v) for v in one)
        w.writeframes(second * 40)
PY
printf '2\nlow.wav@Low Tone@\nhigh.wav@High Tone@\n' >"$work/show/music/music.cfg"

number() { local n; n=$(cat "$1" 2>/dev/null || echo 0); echo $((10#${n:-0})); }
frames() { number "$work/frames.txt"; }
tick=$(getconf CLK_TCK)
process_cpu_ns() { awk -v t="$tick" '{ sub(/.*\) /, ""); printf "%.0f\n", ($12 + $13) * 1e9 / t }' "/proc/$pid/stat"; }
# wall ns, frames, CPU inside frames ns, process CPU ns
snapshot() { echo "$(date +%s%N) $(frames) $(number "$work/frame_cpu.txt") $(process_cpu_ns)"; }
running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }
shows_main_scene() { running; in_phase main; }
iconic() { [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsUnMapped'; }
# The tone heard in the last half second of the captured output (44100 Hz stereo float32).
tone_heard() {
    /usr/bin/python3 - "$work/audio.raw" <<'PY'
import os, sys
import numpy
path = sys.argv[1]
frames = 22050
size = os.path.getsize(path) // 8
if size < frames:
    print("none"); sys.exit()
data = numpy.fromfile(path, dtype="<f4", count=frames * 2, offset=(size - frames) * 8)[::2]
spectrum = numpy.abs(numpy.fft.rfft(data * numpy.hanning(len(data))))
peak = numpy.argmax(spectrum) * 44100 / len(data)
print("low" if abs(peak - 440) < 20 else "high" if abs(peak - 660) < 20 else "none")
PY
}

wait_for_window_manager

start_show --in "$work/show" env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" LD_PRELOAD="$counter_library" \
    TAMVISK_FRAME_COUNTER="$work/frames.txt" TAMVISK_FRAME_CPU="$work/frame_cpu.txt" "$exe"
wait_for 180 shows_main_scene || fail "the main scene never showed"
id=$(show_window_of "$pid")

# ---- 20 s of the main scene -------------------------------------------------------------------
xdotool mousemove 400 300
a=$(snapshot)
sleep 20
b=$(snapshot)
running
read -r main_fps main_cpu main_frames_cpu main_share < <(echo "$a $b" | awk '{
    dt = ($5 - $1) / 1e9; df = $6 - $2; dframe = ($7 - $3) / 1e6; dcpu = ($8 - $4) / 1e6;
    printf "%.1f %.0f %.0f %.1f\n", df / dt, dcpu, dframe, 100 * dcpu / 1000 / dt }')
echo "main scene, 20 s: $main_fps frames a second; process CPU $main_cpu ms (${main_share} % of a core), of it $main_frames_cpu ms inside frames"
[ "$main_frames_cpu" -gt 0 ] || fail "no CPU counted inside frames: no frame presented?"
awk -v c="$main_cpu" -v f="$main_frames_cpu" 'BEGIN { exit !(c <= 1.1 * f) }' ||
    fail "the process used $main_cpu ms of CPU for frames that took $main_frames_cpu ms: $(awk -v c="$main_cpu" -v f="$main_frames_cpu" 'BEGIN { printf "%.2f", c / f }') x, more than 1.1 x"
echo "ok: the process's CPU is $(awk -v c="$main_cpu" -v f="$main_frames_cpu" 'BEGIN { printf "%.2f", c / f }') x what its frames took"

# ---- minimised through the panel's button ---------------------------------------------------
clicked_minimise() {
    xdotool mousemove 5 580 && sleep 0.3 && xdotool click 1
    wait_for 10 iconic
}
wait_for 60 clicked_minimise || fail "the minimise button did not minimise the window"
playing=$(tone_heard)
[ "$playing" != none ] || fail "no tone heard when minimised"
sleep 1
a=$(snapshot)
sleep 10
b=$(snapshot)
running
read -r hidden_frames hidden_share < <(echo "$a $b" | awk '{
    printf "%d %.2f\n", $6 - $2, 100 * ($8 - $4) / 1e9 / (($5 - $1) / 1e9) }')
echo "minimised, 10 s: $hidden_frames frames presented, ${hidden_share} % of a core"
[ "$hidden_frames" = 0 ] || fail "$hidden_frames frames presented while minimised"
awk -v s="$hidden_share" 'BEGIN { exit !(s <= 5) }' || fail "${hidden_share} % of a core while minimised"
iconic || fail "the window came back by itself"
other() { [ "$(tone_heard)" != "$playing" ] && [ "$(tone_heard)" != none ]; }
wait_for 120 other || fail "the $playing tone did not give way to the next track while minimised"
iconic || fail "the window came back by itself"
echo "ok: minimised, nothing drawn, the $playing tone ended and the next one is heard"

# ---- restored ----------------------------------------------------------------------------------
# The first restore re-enters full screen and the window procedure minimises the window once
# more as it does so; a further restore brings the show up (see panel_e2e.sh).
before=$(frames)
back() { [ "$(frames)" -gt $((before + 20)) ] && shows_main_scene; }
restores=0
until back; do
    [ "$restores" -lt 5 ] || fail "no frames after $restores restores ($(($(frames) - before)) presented)"
    xdotool windowactivate "$id" 2>/dev/null || true
    restores=$((restores + 1))
    settled() { back || iconic; }
    sleep 0.5
    wait_for 30 settled || fail "the window did not settle after restore $restores"
done
echo "ok: restored after $restores restores, frames again ($(($(frames) - before)) since), the main scene"

kill -TERM "$pid"
expect_end 60 0 "SIGTERM"
echo "ok: status 0"
[ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp "$work"/*.png "$TAMVISK_KEEP_SHOTS"/
exit 0
