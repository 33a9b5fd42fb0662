#!/usr/bin/env bash
# End to end: tamvisk --render with no display at hand (DISPLAY and WAYLAND_DISPLAY unset) makes
# an MP4 of the show for a generated track: H.264 yuv420p of the size asked for (the picture
# pillar-boxed in a wider one) with duration x fps frames, AAC as long as the video, the intro in
# its first tenth and the main scene after, and one line on standard error (not a terminal); a
# second render of the same track makes the same file, byte for byte.
# The options: a part of the track (--from, --to) with its own quality and title, the exit roll
# after the music, a folder of tracks as a folder of videos or as one (--concat).
# The errors a user meets (an existing file without --force, a track that does not decode, a
# folder that is not there, a size that is odd or too small, a bad option value, a full disk,
# Ctrl-C) each give one line, status 1 (2 for a command line that cannot be read, 130 for
# Ctrl-C) and leave no file behind, the existing one untouched.
# Usage: tests/e2e/render_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

exe=$(realpath "$1")
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
work=$(mktemp -d)
render_pid=""
trap '[ -n "$render_pid" ] && kill "$render_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
render() { env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --render "$@"; }
probe() { ffprobe </dev/null -v error -select_streams "$1" -show_entries "$2" -of default=noprint_wrappers=1:nokey=1 "$3"; }
classify() { /usr/bin/python3 "$root/tests/e2e/classify_frame.py" "$1" "$root/resources"; }
# The folder holds exactly the files named (no temporary file left over).
only_files() { [ "$(ls -A "$work/out" | sort | tr '\n' ' ')" = "$*" ]; }

mkdir "$work/out"
# Three seconds of bass, mono at 48 kHz: the track is resampled as it is for playing.
sox -n -r 48000 -c 1 "$work/track.wav" synth 3 sine 60 gain -1
out=$work/out/show.mp4

# The video: 30 frames a second keeps the test short; the show steps once a frame all the same.
render "$work/track.wav" "$out" --fps 30 2>"$work/err.txt" || fail "render ended with status $?: $(cat "$work/err.txt")"
cat "$work/err.txt"
[ "$(wc -l <"$work/err.txt")" = 1 ] || fail "not one line on standard error"
grep -q '"'"$out"'" made: 90 frames' "$work/err.txt" || fail "the final line does not say what was made"
only_files "show.mp4 " || fail "the folder holds $(ls -A "$work/out")"
[ "$(probe v:0 stream=codec_name,pix_fmt,width,height "$out" | tr '\n' ' ')" = "h264 800 600 yuv420p " ] ||
    fail "the video stream is $(probe v:0 stream=codec_name,pix_fmt,width,height "$out" | tr '\n' ' ')"
[ "$(probe a:0 stream=codec_name,sample_rate,channels "$out" | tr '\n' ' ')" = "aac 44100 2 " ] ||
    fail "the sound stream is $(probe a:0 stream=codec_name,sample_rate,channels "$out" | tr '\n' ' ')"
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$out")
[ "$frames" = 90 ] || fail "$frames frames, not 3 s x 30"
video=$(probe v:0 stream=duration "$out")
audio=$(probe a:0 stream=duration "$out")
/usr/bin/python3 -c 'import sys; v, a = map(float, sys.argv[1:]); sys.exit(not (abs(v - 3) < 1e-3 and abs(a - v) < 1e-3))' \
    "$video" "$audio" || fail "video $video s, sound $audio s: not both 3 s"
# The index first, so the file plays while it downloads.
head -c 64 "$out" | grep -q moov || fail "the index (moov) is not at the front"
# The intro below 10.3 % of the track (0.309 s): in so short a track its picture is still dark,
# its captions faintly lit. The flash opens the main scene in the next frame (0.333 s); the main
# scene follows once the flash has faded, 67 frames on.
for at in 0.30 0.34 2.9; do ffmpeg -v error -ss "$at" -i "$out" -frames:v 1 "$work/at-$at.png"; done
[ "$(classify "$work/at-0.30.png")" = black ] || fail "the frame at 0.30 s is not the dark intro"
lit=$(convert "$work/at-0.30.png" -format '%[fx:maxima * 255]' info:)
/usr/bin/python3 -c 'import sys; sys.exit(not float(sys.argv[1]) > 20)' "$lit" || fail "no caption in the intro ($lit)"
[ "$(classify "$work/at-0.34.png")" = white ] || fail "the frame at 0.34 s is not the flash"
[ "$(classify "$work/at-2.9.png")" = main ] || fail "the frame at 2.9 s is not the main scene"
# The rosette lit by the track's bass (the spectrum at the frame's time): lit pixels in the sky
# where its petals spread, against the background as the show draws it.
/usr/bin/python3 "$root/tests/e2e/rosette_checks.py" reference "$root/resources" "$work/sky.png" >/dev/null
lit=$(/usr/bin/python3 - "$work/sky.png" "$work/at-2.9.png" <<'PY'
import sys
import numpy
from PIL import Image
sky, shot = (numpy.asarray(Image.open(p).convert("RGB"), dtype=int) for p in sys.argv[1:])
print((numpy.abs(shot - sky).sum(axis=2)[8:235, 250:] > 30).sum())
PY
)
[ "$lit" -ge 150 ] || fail "the rosette is not lit by the bass ($lit pixels)"
# The sound is the track's: not silence.
level=$(ffmpeg -hide_banner -i "$out" -map 0:a -af volumedetect -f null - 2>&1 | sed -n 's/.*max_volume: \(.*\) dB/\1/p')
/usr/bin/python3 -c 'import sys; sys.exit(not float(sys.argv[1]) > -12)' "$level" || fail "the sound peaks at $level dB"

# The same track and options again: the same file, byte for byte (so the same frames).
render "$work/track.wav" "$work/out/again.mp4" --fps 30 2>/dev/null || fail "the second render ended with status $?"
cmp -s "$out" "$work/out/again.mp4" || fail "a second render of the same track differs from the first"
rm "$work/out/again.mp4"

# A wider video: the 4:3 picture in the middle, black bars at its sides.
render "$work/track.wav" "$work/out/wide.mp4" --size 1280x720 --fps 30 2>"$work/err.txt" ||
    fail "the 1280x720 render ended with status $?: $(cat "$work/err.txt")"
[ "$(probe v:0 stream=width,height "$work/out/wide.mp4" | tr '\n' ' ')" = "1280 720 " ] || fail "wide.mp4 is not 1280 x 720"
ffmpeg -v error -ss 2.9 -i "$work/out/wide.mp4" -frames:v 1 "$work/wide.png"
[ "$(classify "$work/wide.png")" = main ] || fail "the wide frame at 2.9 s is not the main scene"
bars=$(convert "$work/wide.png" -crop 150x720+0+0 -format '%[fx:maxima * 255]' info:)
/usr/bin/python3 -c 'import sys; sys.exit(not float(sys.argv[1]) < 24)' "$bars" || fail "the left bar is not black ($bars)"
rm "$work/out/wide.mp4"

# The options, each a render whose video is checked for its frames, its length (picture and
# sound alike) and the mean brightness of a frame at a time, within bounds:
#   --from 1 --to 2.5 of the 3 s track: 1.5 s, the first frame already the main scene's flash;
#   --exit-roll: the 675 frames of the roll after the music, over the dimmed scene;
#   --concat of a folder of two tracks (2 s and 1 s): one video of 3 s.
mkdir "$work/tracks" "$work/opts"
sox -n -r 44100 -c 2 "$work/tracks/1 low.wav" synth 2 sine 60
sox -n -r 44100 -c 2 "$work/tracks/2 high.wav" synth 1 sine 880
while IFS='|' read -r what name frames seconds at low high args; do
    # shellcheck disable=SC2086  # the arguments are words on purpose
    (cd "$work" && render $args "opts/$name" --fps 30) 2>"$work/err.txt" ||
        fail "$what: status $?: $(cat "$work/err.txt")"
    counted=$(ffprobe </dev/null -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$work/opts/$name")
    [ "$counted" = "$frames" ] || fail "$what: $counted frames, not $frames"
    video=$(probe v:0 stream=duration "$work/opts/$name")
    audio=$(probe a:0 stream=duration "$work/opts/$name")
    /usr/bin/python3 -c 'import sys; s, v, a = map(float, sys.argv[1:]); sys.exit(not (abs(v - s) < 1e-3 and abs(a - v) < 1e-3))' \
        "$seconds" "$video" "$audio" || fail "$what: video $video s, sound $audio s: not both $seconds s"
    ffmpeg -nostdin -y -v error -ss "$at" -i "$work/opts/$name" -frames:v 1 "$work/opts/frame.png"
    mean=$(convert "$work/opts/frame.png" -format '%[fx:mean * 255]' info:)
    /usr/bin/python3 -c 'import sys; m, lo, hi = map(float, sys.argv[1:]); sys.exit(not lo <= m <= hi)' "$mean" "$low" "$high" ||
        fail "$what: the frame at $at s has a mean of $mean, not within $low to $high"
done <<'CASES'
a part with its quality and title|part.mp4|45|1.5|0|200|255|track.wav --from 1 --to 2.5 --crf 30 --title Part
the exit roll after the music|roll.mp4|765|25.5|15|30|100|track.wav --exit-roll
a folder as one video|all.mp4|90|3|2.9|100|200|tracks --concat
CASES

# A folder of tracks without --concat: a folder of videos, one a track, named by number and title.
(cd "$work" && render tracks opts/each --fps 30) 2>"$work/err.txt" || fail "a video a track: status $?: $(cat "$work/err.txt")"
[ "$(ls "$work/opts/each" | tr '\n' '|')" = "01 1 low.mp4|02 2 high.mp4|" ] ||
    fail "a video a track: the folder holds $(ls "$work/opts/each")"
[ "$(probe v:0 stream=duration "$work/opts/each/02 2 high.mp4")" = 1.000000 ] || fail "a video a track: the second is not 1 s long"
[ "$(wc -l <"$work/err.txt")" = 2 ] || fail "a video a track: not a line a video: $(cat "$work/err.txt")"

# The errors: one line, status 1 (2 for what the command line cannot take, followed by the
# usage), the folder as it was.
printf 'not sound at all\n' >"$work/noise.wav"
cp "$out" "$work/before.mp4"
touch "$work/out/a-file"
while IFS='|' read -r what expected args; do
    status=0
    # shellcheck disable=SC2086  # the arguments are words on purpose
    (cd "$work" && render $args) 2>"$work/err.txt" || status=$?
    [ "$status" = "$expected" ] || fail "$what: status $status"
    if [ "$expected" = 1 ]; then
        [ "$(wc -l <"$work/err.txt")" = 1 ] || fail "$what: not one line: $(cat "$work/err.txt")"
        grep -q '^tamvisk: render: ' "$work/err.txt" || fail "$what: $(cat "$work/err.txt")"
    else
        head -n 1 "$work/err.txt" | grep -q '^tamvisk: command line: ' || fail "$what: $(cat "$work/err.txt")"
    fi
    only_files "a-file show.mp4 " || fail "$what: the folder holds $(ls -A "$work/out")"
    cmp -s "$out" "$work/before.mp4" || fail "$what: the existing video changed"
done <<'CASES'
an existing video without --force|1|track.wav out/show.mp4
a track that does not decode|1|noise.wav out/new.mp4
a track that is not there|1|missing.wav out/new.mp4
a folder that is not there|1|track.wav out/no/such/folder/new.mp4
a container not known by its name|1|track.wav out/new.xyz
an odd size|1|track.wav out/new.mp4 --size 801x600
a size too small|1|track.wav out/new.mp4 --size 100x74
the track as its own video|1|track.wav track.wav --force
a start past the track's end|1|track.wav out/new.mp4 --from 3.5
a title for several tracks|1|tracks out/each --title One
a file where the folder of videos goes|1|tracks out/a-file
a quality out of range|2|track.wav out/new.mp4 --crf 52
a time that is not one|2|track.wav out/new.mp4 --from 1:75
an end before the start|2|track.wav out/new.mp4 --from 2 --to 1
CASES
rm "$work/out/a-file"

sox -n -r 44100 -c 2 "$work/long.wav" synth 120 sine 60

# A disk that fills part way (a limit on the size of files stands in for it, the write failing
# with EFBIG): one line, status 1, nothing left.
status=0
(ulimit -f 200; trap '' XFSZ; render "$work/long.wav" "$work/out/full.mp4" --fps 30) 2>"$work/err.txt" || status=$?
[ "$status" = 1 ] || fail "a full disk: status $status"
grep -q '^tamvisk: render: ".*full.mp4" cannot be written: ' "$work/err.txt" || fail "a full disk: $(cat "$work/err.txt")"
[ "$(wc -l <"$work/err.txt")" = 1 ] || fail "a full disk: not one line: $(cat "$work/err.txt")"
only_files "show.mp4 " || fail "a full disk: the folder holds $(ls -A "$work/out")"

# Ctrl-C part way: status 130, a line that says so, and nothing left of the video.
env -u DISPLAY -u WAYLAND_DISPLAY "$exe" --render "$work/long.wav" "$work/out/long.mp4" 2>"$work/err.txt" &
render_pid=$!
# Its temporary file shows that it is writing (and watching for Ctrl-C).
for _ in $(seq 600); do
    compgen -G "$work/out/.long.mp4.*" >/dev/null && break
    kill -0 "$render_pid" 2>/dev/null || fail "the long render ended early: $(cat "$work/err.txt")"
    sleep 0.1
done
compgen -G "$work/out/.long.mp4.*" >/dev/null || fail "the long render never began writing"
kill -INT "$render_pid"
status=0
wait "$render_pid" || status=$?
render_pid=""
[ "$status" = 130 ] || fail "Ctrl-C: status $status"
grep -q 'stopped before the end; ".*long.mp4" is not made' "$work/err.txt" || fail "Ctrl-C: $(cat "$work/err.txt")"
only_files "show.mp4 " || fail "Ctrl-C: the folder holds $(ls -A "$work/out")"
echo "PASS: render"
