#!/usr/bin/env bash
# End to end: scripts/capture.sh with no display at hand (DISPLAY and WAYLAND_DISPLAY unset) runs
# the real program on a virtual display of its own, with the bundled music, and leaves in the
# folder it names: the setup dialog, the intro, the main scene, help and the exit roll as 800 x 600
# PNGs that show what each phase must show, and an MP4 of the main scene whose picture moves and
# whose sound is the first bundled track (not silence, not another track). The program ends with
# status 0 at the end of its exit roll.
# Usage: tests/e2e/capture_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

exe=$(realpath "$1")
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
classify() { /usr/bin/python3 "$root/tests/e2e/classify_frame.py" "$1" "$root/resources"; }
checks() { /usr/bin/python3 "$root/tests/e2e/panel_checks.py" "$@"; }
mean() { convert "$1" -format '%[fx:mean * 255]' info:; }
below() { /usr/bin/python3 -c 'import sys; sys.exit(not float(sys.argv[1]) < float(sys.argv[2]))' "$1" "$2"; }

status=0
env -u DISPLAY -u WAYLAND_DISPLAY bash "$root/scripts/capture.sh" --exe "$exe" "$work/out" \
    >"$work/log.txt" 2>&1 || status=$?
cat "$work/log.txt"
[ "$status" = 0 ] || fail "capture.sh ended with status $status"
grep -q "saved in $work/out:" "$work/log.txt" || fail "capture.sh did not name its folder"

out=$work/out
for f in 1-setup-dialog 2-intro 3-main-scene 4-help 5-exit-roll; do
    [ -s "$out/$f.png" ] || fail "no $f.png"
    [ "$(identify -format '%wx%h' "$out/$f.png")" = 800x600 ] || fail "$f.png is not 800 x 600"
done

# The dialog: a window of its own on the otherwise black virtual screen.
lit=$(convert "$out/1-setup-dialog.png" -colorspace gray -threshold 10% -format '%[fx:mean * w * h]' info:)
below 20000 "$lit" && below "$lit" 200000 || fail "1-setup-dialog.png shows no dialog ($lit lit pixels)"
[ "$(classify "$out/2-intro.png")" = intro ] || fail "2-intro.png is not the intro"
[ "$(classify "$out/3-main-scene.png")" = main ] || fail "3-main-scene.png is not the main scene"
checks help "$out/3-main-scene.png" "$out/4-help.png" "$root/resources" >"$work/help.txt" ||
    fail "4-help.png is not the help sheet over the dimmed scene: $(cat "$work/help.txt")"
# The exit roll dims the scene and scrolls its lettering over it.
main_mean=$(mean "$out/3-main-scene.png")
below "$(mean "$out/5-exit-roll.png")" "$(/usr/bin/python3 -c "print($main_mean * 0.7)")" ||
    fail "5-exit-roll.png is not dimmed like the exit roll"
echo "ok: the five screenshots show the dialog, intro, main scene, help and exit roll"

# The video: one H.264 picture stream of 800 x 600 and one sound stream, a few seconds long.
video=$out/main-scene.mp4
[ -s "$video" ] || fail "no main-scene.mp4"
streams=$(ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 "$video")
grep -qx 'h264,video,800,600' <<<"$streams" || fail "no 800 x 600 H.264 picture stream: $streams"
grep -qx 'aac,audio' <<<"$streams" || fail "no AAC sound stream: $streams"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$video")
below 3 "$duration" && below "$duration" 12 || fail "the video lasts $duration s"

# Its picture is the main scene, and it moves.
ffmpeg -v error -i "$video" -vf "select=eq(n\,0)" -frames:v 1 "$work/first.png"
ffmpeg -v error -sseof -0.5 -i "$video" -frames:v 1 "$work/last.png"
for f in first last; do [ "$(classify "$work/$f.png")" = main ] || fail "the video's $f frame is not the main scene"; done
change=$(compare -metric AE -fuzz 10% "$work/first.png" "$work/last.png" null: 2>&1 || true)
below 500 "$change" || fail "the video's picture does not move ($change pixels change)"

# Its sound: loud enough to be heard, and a passage of the first track of the playlist.
ffmpeg -v error -i "$video" -vn -ac 2 -ar 44100 -f wav "$work/sound.wav"
rms=$(sox "$work/sound.wav" -n stat 2>&1 | awk '/RMS +amplitude/ { print $3 }')
below 0.02 "$rms" || fail "the video's sound is silent (RMS $rms)"
ffmpeg -v error -i "$work/sound.wav" -f f32le "$work/sound.raw"
cd "$root"
track() { sed -n "$(($1 + 2))p" music/music.cfg | cut -d@ -f1; }
ffmpeg -v error -i "music/$(track 0)" -ac 2 -ar 44100 -c:a pcm_s16le "$work/first.wav"
ffmpeg -v error -i "music/$(track 1)" -ac 2 -ar 44100 -c:a pcm_s16le "$work/second.wav"
checks audio "$work/sound.raw" 22050 "$work/first.wav" "$work/second.wav" >"$work/audio.txt" ||
    fail "the video's sound is not the first track: $(cat "$work/audio.txt")"
echo "ok: main-scene.mp4: $duration s, the picture moves ($change pixels change), sound RMS $rms, $(cat "$work/audio.txt")"
