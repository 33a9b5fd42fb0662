#!/usr/bin/env bash
# End to end: the spectrum rosette of the real program, seen in screenshots of an 800 x 600
# desktop of its own. A pixel is lit when it differs from the background picture by more than
# 30 (R + G + B); the rosette's region is the sky right of x 250 from y 8 to y 235, which the
# particles never reach (tests/e2e/rosette_checks.py).
# Run 1, a playlist of one silent track that the test makes: the region stays dark.
# Run 2, the bundled music, heard through SDL's disk driver: most grabs taken while the music
# was heard light at least 50 pixels.
# The screen is grabbed by tests/e2e/rosette_checks.py (PIL), a few milliseconds a grab.
# Run 3, a bass-drum track that the test makes (a long kick every 2 s), heard through SDL's disk
# driver: grabs taken on a kick light far more pixels than grabs taken between kicks.
# Usage: tests/e2e/rosette_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --size 800x600
on_failure() { [ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp -r "$work"/shots-* "$TAMVISK_KEEP_SHOTS"/ 2>/dev/null; }
checks() { /usr/bin/python3 "$root/tests/e2e/rosette_checks.py" "$@"; }

wait_for_window_manager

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
    shot "$work/scene.png" || return 1
    [ "$(phase_shown "$work/scene.png")" = main ] && checks settled "$work/reference.png" "$work/scene.png" >/dev/null
}

# run_show FOLDER: runs the program in FOLDER until its main scene has settled.
run_show() {
    start_show --in "$1"
    # The intro runs over the first 10.3 % of the first track.
    wait_for 240 main_scene_settled || fail "the main scene never came in $1"
}

stop_show() {
    kill -TERM "$pid"
    expect_end 60 0 "SIGTERM"
}

# watch NAME SECONDS COUNT [CAPTURE]: screen grabs of the main scene, listed in NAME.txt.
watch() {
    checks watch "$work/reference.png" "$2" "$3" "$work/$1.txt" "$work/shots-$1" ${4:+"$4"} >/dev/null
    kill -0 "$pid" 2>/dev/null || fail "the program ended early"
}

# enough_grabs NAME CHECK FAILURE: five seconds more of grabs, listed in NAME-all.txt with those
# before, judged against the sound captured so far by `rosette_checks.py CHECK`: fails the test
# with FAILURE when they show the fault, true once enough of them were of the kind it judges.
enough_grabs() {
    watch "$1" 5 20 "$SDL_DISKAUDIOFILE"
    cat "$work/$1.txt" >>"$work/$1-all.txt"
    local status=0
    checks "$2" "$SDL_DISKAUDIOFILE" "$work/$1-all.txt" >"$work/result.txt" || status=$?
    [ "$status" = 1 ] && fail "$3: $(cat "$work/result.txt")"
    [ "$status" = 0 ]
}

# ---- Run 1: silence -----------------------------------------------------------------------
make_playlist silent silence.wav Silence
sox -n -r 44100 -c 1 -b 16 "$work/silent/music/silence.wav" trim 0 150
export SDL_AUDIODRIVER=dummy
run_show "$work/silent"
watch silent 10 50
checks silence "$work/silent.txt" >"$work/result.txt" ||
    fail "silence lit the rosette's region: $(cat "$work/result.txt")"
echo "ok: silence leaves the rosette's region dark: $(cat "$work/result.txt")"
stop_show

# ---- Run 2: the bundled music -------------------------------------------------------------
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/music-audio.raw"
run_show "$root"
# Grabs until enough of them were taken while the music was heard.
wait_for 150 enough_grabs music music "the bundled music did not light the rosette" || fail "too few grabs while the music was heard: $(cat "$work/result.txt")"
echo "ok: with the bundled music $(cat "$work/result.txt")"
stop_show

# ---- Run 3: a bass drum -------------------------------------------------------------------
# A long kick every 2 s: a sine falling from 70 to 45 Hz, full for 0.8 s, faded out by 1 s.
make_playlist drum drum.wav 'Bass Drum'
sox -n -r 44100 -c 1 -b 16 "$work/drum/music/drum.wav" synth 1.0 sine 70:45 \
    fade q 0.002 1.0 0.2 vol 0.9 pad 0 1.0 repeat 74
export SDL_DISKAUDIOFILE="$work/audio.raw"
run_show "$work/drum"
# Grabs until enough of them fell on the kicks and between them.
wait_for 150 enough_grabs drum beats "the lit count did not rise on the kicks" || fail "too few grabs on and between the kicks: $(cat "$work/result.txt")"
echo "ok: the lit count rises on the kicks: $(cat "$work/result.txt")"
stop_show
[ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp -r "$work"/shots-* "$work/reference.png" "$TAMVISK_KEEP_SHOTS"/
exit 0
