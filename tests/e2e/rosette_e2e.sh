#!/usr/bin/env bash
# End to end: the spectrum rosette of the real program, seen in screenshots of an 800 x 600
# desktop of its own. A pixel is lit when it differs from the background picture by more than
# 30 (R + G + B); the rosette's region is the sky right of x 250 from y 8 to y 235, which the
# particles never reach (tests/e2e/rosette_checks.py).
# Run 1, a playlist of one silent track that the test makes: the region stays dark.
# Run 2, the bundled music: over 10 s of the main scene most shots light at least 50 pixels.
# Run 3, a bass-drum track that the test makes (long kicks and gaps, 1.5 s each), heard through
# SDL's disk driver: shots taken on a kick light far more pixels than shots taken between kicks.
# Usage: tests/e2e/rosette_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

exe=$(realpath "$1")
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
if [ -z "${TAMVISK_ON_DESKTOP:-}" ]; then
    TAMVISK_ON_DESKTOP=1 exec "$root/scripts/with-desktop.sh" --size 800x600 bash "$(realpath "$0")" "$exe"
fi

work=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    [ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp -r "$work"/shots-* "$TAMVISK_KEEP_SHOTS"/ 2>/dev/null
    [ -f "$work/out.txt" ] && grep -v '^CRITICAL' "$work/out.txt" >&2
    exit 1
}
checks() { /usr/bin/python3 "$root/tests/e2e/rosette_checks.py" "$@"; }

. "$root/tests/e2e/lib.sh"

wm_ready() { xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; }
wait_for 60 wm_ready || fail "no window manager on $DISPLAY"

checks reference "$root/resources" "$work/reference.png" >/dev/null
xdotool mousemove 60 400  # the pointer away from the panel and the sky

# A folder with music/music.cfg naming one track, for the program to start in.
make_playlist() {
    mkdir -p "$work/$1/music"
    printf '1\n%s@%s@\n' "$2" "$3" >"$work/$1/music/music.cfg"
}

shot() { import -window root "$1" 2>/dev/null; }

# The show is up with its main scene, its opening flash over.
main_scene_settled() {
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
    local dialog
    # Accept the setup dialog as it comes, for a full-screen start: Return typed into the
    # focused dialog as a user would.
    dialog=$(xdotool search --all --pid "$pid" --name '^Tamvisk Setup$' 2>/dev/null | head -1 || true)
    if [ -n "$dialog" ]; then
        timeout 10 xdotool windowactivate --sync "$dialog" 2>/dev/null || true
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] && xdotool key Return
        return 1
    fi
    shot "$work/scene.png" || return 1
    [ "$(/usr/bin/python3 "$root/tests/e2e/classify_frame.py" "$work/scene.png" "$root/resources")" = main ] &&
        checks settled "$work/reference.png" "$work/scene.png" >/dev/null
}

# start_show FOLDER: runs the program in FOLDER until its main scene has settled.
start_show() {
    (cd "$1" && exec "$exe") >"$work/out.txt" 2>&1 &
    pid=$!
    # The intro runs over the first 10.3 % of the first track.
    wait_for 240 main_scene_settled || fail "the main scene never came in $1"
}

stop_show() {
    kill -TERM "$pid"
    local status=0
    wait "$pid" || status=$?
    pid=""
    [ "$status" = 0 ] || fail "exit status $status after SIGTERM"
}

# take_shots NAME SECONDS: screenshots of the main scene into shots-NAME/, for SECONDS and
# until there are at least 8 (a loaded machine takes its time over each).
take_shots() {
    mkdir -p "$work/shots-$1"
    local end=$((SECONDS + $2)) give_up=$((SECONDS + 150)) i=0
    while [ "$SECONDS" -lt "$end" ] || [ "$i" -lt 8 ]; do
        [ "$SECONDS" -lt "$give_up" ] || fail "only $i screenshots in 150 s"
        kill -0 "$pid" 2>/dev/null || fail "the program ended early"
        shot "$work/shots-$1/$(printf %04d $i).png" && i=$((i + 1))
    done
}

# ---- Run 1: silence -----------------------------------------------------------------------
make_playlist silent silence.wav Silence
sox -n -r 44100 -c 1 -b 16 "$work/silent/music/silence.wav" trim 0 150
export SDL_AUDIODRIVER=dummy
start_show "$work/silent"
take_shots silent 10
checks silence "$work/reference.png" "$work/shots-silent"/*.png >"$work/result.txt" ||
    fail "silence lit the rosette's region: $(cat "$work/result.txt")"
echo "ok: silence leaves the rosette's region dark: $(cut -d';' -f1 "$work/result.txt")"
stop_show

# ---- Run 2: the bundled music -------------------------------------------------------------
start_show "$root"
take_shots music 10
checks music "$work/reference.png" "$work/shots-music"/*.png >"$work/result.txt" ||
    fail "the bundled music did not light the rosette: $(cat "$work/result.txt")"
echo "ok: with the bundled music $(cut -d';' -f1-2 "$work/result.txt")"
stop_show

# ---- Run 3: a bass drum -------------------------------------------------------------------
# A kick every 3 s: a sine falling from 70 to 45 Hz, full for 1.2 s, faded out by 1.5 s, then
# 1.5 s of silence; long enough on both sides for shots that a loaded machine takes slowly.
make_playlist drum drum.wav 'Bass Drum'
sox -n -r 44100 -c 1 -b 16 "$work/drum/music/drum.wav" synth 1.5 sine 70:45 \
    fade q 0.002 1.5 0.3 vol 0.9 pad 0 1.5 repeat 49
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
start_show "$work/drum"
mkdir -p "$work/shots-drum"
frames_heard() { echo $(($(stat -c %s "$work/audio.raw") / 8)); }
: >"$work/drum.txt"
i=0
# Shots until enough of them fell on the kicks and between them; the listing says when each
# was taken on the output's own clock.
enough_beats() {
    local end=$((SECONDS + 5)) before
    while [ "$SECONDS" -lt "$end" ]; do
        kill -0 "$pid" 2>/dev/null || fail "the program ended early"
        before=$(frames_heard)
        shot "$work/shots-drum/$(printf %04d $i).png" || continue
        echo "$before $(frames_heard) $work/shots-drum/$(printf %04d $i).png" >>"$work/drum.txt"
        i=$((i + 1))
    done
    local status=0
    checks beats "$work/reference.png" "$work/audio.raw" "$work/drum.txt" >"$work/result.txt" || status=$?
    [ "$status" = 1 ] && fail "the lit count did not rise on the beats: $(cat "$work/result.txt")"
    [ "$status" = 0 ]
}
wait_for 150 enough_beats || fail "too few shots on and between the beats: $(cat "$work/result.txt")"
echo "ok: the lit count rises on the beats: $(cat "$work/result.txt")"
stop_show
[ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp -r "$work"/shots-* "$work/reference.png" "$TAMVISK_KEEP_SHOTS"/
exit 0
