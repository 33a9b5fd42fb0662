#!/usr/bin/env bash
# Records the show where no display is at hand: runs the real program with the bundled music on a
# virtual display of its own (Xvfb + openbox, through with-desktop.sh) and its sound through SDL's
# disk driver, confirms the setup dialog, lets the intro run, looks at the main scene, opens help
# (F1), closes it (Space) and starts the exit roll (Esc), which ends the program. It leaves in one
# folder a PNG of each phase and a few seconds of the main scene as an MP4 with its sound.
# Depends on Xvfb, openbox, xdotool, ImageMagick, ffmpeg and /usr/bin/python3 (PIL, numpy), and on
# tests/e2e/classify_frame.py and panel_checks.py to tell the phases apart. Does not build.
# Usage: scripts/capture.sh [--exe PATH] [OUTPUT_DIR]   (default build/tamvisk and capture/)
set -euo pipefail

root=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
exe="$root/build/tamvisk"
if [ "${1:-}" = "--exe" ]; then exe=$2; shift 2; fi
out=${1:-$root/capture}
exe=$(realpath "$exe")
mkdir -p "$out"
out=$(realpath "$out")

if [ -z "${TAMVISK_CAPTURE_ON_DESKTOP:-}" ]; then
    [ -x "$exe" ] || { echo "tamvisk: capture: no program at $exe (build it first)" >&2; exit 1; }
    # The picture is 800 x 600, so a screen of that size shows it whole.
    TAMVISK_CAPTURE_ON_DESKTOP=1 exec "$root/scripts/with-desktop.sh" --size 800x600 \
        bash "$(realpath "$0")" --exe "$exe" "$out"
fi

video_seconds=6
work=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
say() { echo "tamvisk: capture: $*"; }
fail() {
    echo "tamvisk: capture: failed: $*" >&2
    echo "tamvisk: capture: the program's output is in $out/tamvisk.log" >&2
    exit 1
}

. "$root/tests/e2e/lib.sh"

shot() { import -window root "$work/$1.png" 2>/dev/null; }
phase_of() { /usr/bin/python3 "$root/tests/e2e/classify_frame.py" "$work/$1.png" "$root/resources"; }
mean_of() { convert "$work/$1.png" -format '%[fx:mean * 255]' info:; }
running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }

wm_ready() { xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; }
wait_for 60 wm_ready || fail "no window manager on the virtual display $DISPLAY"

rm -f "$out"/[0-9]-*.png "$out/main-scene.mp4" "$out/tamvisk.log"
cd "$root"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" "$exe" >"$out/tamvisk.log" 2>&1 &
pid=$!

# ---- The setup dialog, confirmed with Return for a full-screen start -------------------------
dialog_id() { xdotool search --all --pid "$pid" --name '^Tamvisk Setup$' 2>/dev/null | head -1 || true; }
dialog_has_focus() {
    running
    local id
    id=$(dialog_id)
    [ -n "$id" ] || return 1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$id" ] && return 0
    timeout 10 xdotool windowactivate --sync "$id" 2>/dev/null || true
    return 1
}
wait_for 120 dialog_has_focus || fail "the setup dialog never came"
shot dialog && cp "$work/dialog.png" "$out/1-setup-dialog.png"
# Typed into the focused dialog as a user would, until it has gone.
dialog_gone() { running; [ -z "$(dialog_id)" ] && return 0; xdotool key Return; sleep 0.5; return 1; }
wait_for 60 dialog_gone || fail "the setup dialog did not go away on Return"
say "setup dialog confirmed (full screen)"

# ---- The intro, until the main scene takes over ----------------------------------------------
intro_shots=0
until_main() {
    running
    shot frame || return 1
    case $(phase_of frame) in
        intro) intro_shots=$((intro_shots + 1)); cp "$work/frame.png" "$work/intro-$intro_shots.png" ;;
        main) return 0 ;;
    esac
    return 1
}
wait_for 240 until_main || fail "the main scene never came"
[ "$intro_shots" -gt 0 ] || fail "no intro was seen before the main scene"
# The intro from its middle on shows the picture and both captions.
cp "$work/intro-$(((intro_shots * 2 + 2) / 3)).png" "$out/2-intro.png"
say "intro seen ($intro_shots screenshots)"

# ---- The main scene, once the opening flash has faded --------------------------------------
xdotool mousemove 200 300
settled() {
    running
    shot a && sleep 0.5 && shot b || return 1
    [ "$(phase_of b)" = main ] || return 1
    /usr/bin/python3 -c 'import sys; sys.exit(abs(float(sys.argv[1]) - float(sys.argv[2])) > 1)' \
        "$(mean_of a)" "$(mean_of b)"
}
wait_for 60 settled || fail "the main scene never settled after the flash"
say "main scene seen"

# ---- A few seconds of the main scene with its sound ------------------------------------------
# The disk driver writes what is heard at a steady rate; what was heard at a moment is found from
# the file's size before and after the recording, and the frames carry wall-clock times.
audio_bytes() { stat -c %s "$work/audio.raw"; }
now() { date +%s.%N; }
t0=$(now); s0=$(audio_bytes)
ffmpeg -nostdin -hide_banner -loglevel error -f x11grab -framerate 25 -video_size 800x600 \
    -draw_mouse 0 -t "$video_seconds" -i "$DISPLAY" -copyts -c:v libx264 -preset ultrafast -qp 0 \
    "$work/frames.mkv" || fail "ffmpeg could not record the virtual display"
t1=$(now); s1=$(audio_bytes)
running
times=$(ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 \
    "$work/frames.mkv" | sort -n | sed -n '1p;$p' | tr '\n' ' ')
read -r first last <<<"$times"
# Seconds into the captured sound at the first frame and the length the frames span; the frames
# are stretched by the small difference between the disk driver's pace and the wall clock.
read -r audio_start audio_length stretch < <(/usr/bin/python3 - "$t0" "$s0" "$t1" "$s1" "$first" "$last" <<'EOF'
import sys
t0, s0, t1, s1, first, last = map(float, sys.argv[1:])
bytes_per_second = 44100 * 2 * 4  # stereo float32
rate = (s1 - s0) / (t1 - t0)
start = (s0 + (first - t0) * rate) / bytes_per_second
span = last - first + 1 / 25
length = span * rate / bytes_per_second
print(f"{start:.4f} {length:.4f} {length / span:.5f}")
EOF
)
ffmpeg -nostdin -hide_banner -loglevel error \
    -i "$work/frames.mkv" \
    -f f32le -ar 44100 -ac 2 -ss "$audio_start" -t "$audio_length" -i "$work/audio.raw" \
    -filter:v "setpts=(PTS-STARTPTS)*$stretch,fps=25,format=yuv420p" \
    -c:v libx264 -preset medium -crf 20 -c:a aac -b:a 192k -movflags +faststart -shortest \
    "$out/main-scene.mp4" || fail "ffmpeg could not make the video"
say "main scene recorded: $(printf %.1f "$audio_length") s of picture and sound"
# By now the particle flocks have come into view.
shot main && [ "$(phase_of main)" = main ] || fail "the main scene went away"
cp "$work/main.png" "$out/3-main-scene.png"

# ---- Help over the dimmed scene, opened with F1 and closed with Space ------------------------
xdotool mousemove 210 310
shot before-help
xdotool key F1
helps() { running; shot help && /usr/bin/python3 "$root/tests/e2e/panel_checks.py" help \
    "$work/before-help.png" "$work/help.png" "$root/resources" >/dev/null; }
wait_for 30 helps || fail "F1 did not show the help sheet"
cp "$work/help.png" "$out/4-help.png"
xdotool key space
help_gone() { running; shot nohelp && ! /usr/bin/python3 "$root/tests/e2e/panel_checks.py" help \
    "$work/before-help.png" "$work/nohelp.png" "$root/resources" >/dev/null; }
wait_for 30 help_gone || fail "Space did not close the help sheet"
say "help shown (F1) and closed (Space)"

# ---- The exit roll, started with Esc; it ends the program by itself -------------------------
main_mean=$(mean_of main)
xdotool key Escape
roll_shots=0
# The roll dims the whole scene and scrolls the exit picture up over it.
dimmed() { /usr/bin/python3 -c 'import sys; sys.exit(float(sys.argv[1]) > 0.7 * float(sys.argv[2]))' \
    "$(mean_of frame)" "$main_mean"; }
ended() {
    kill -0 "$pid" 2>/dev/null || return 0
    if shot frame && dimmed; then
        roll_shots=$((roll_shots + 1))
        cp "$work/frame.png" "$work/roll-$roll_shots.png"
    fi
    sleep 0.2
    return 1
}
# 675 frames: seconds at full speed, minutes on a busy machine, where Esc ends it after two.
if ! wait_for 120 ended; then
    say "the exit roll is slow on this machine; Esc ends it"
    xdotool key Escape
    wait_for 60 eval '! kill -0 "$pid" 2>/dev/null' || fail "the program did not end"
fi
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"
[ "$roll_shots" -gt 0 ] || fail "no exit roll was seen"
cp "$work/roll-$(((roll_shots + 1) / 2)).png" "$out/5-exit-roll.png"
say "exit roll seen ($roll_shots screenshots); the program ended with status 0"
say "saved in $out: $(cd "$out" && echo [0-9]-*.png main-scene.mp4)"
