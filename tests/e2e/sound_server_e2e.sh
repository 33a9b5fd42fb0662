#!/usr/bin/env bash
# End to end: the show's sound through the sound servers Linux desktops run, each started here in
# a runtime folder of its own with a null sink recorded from its monitor (parec): PulseAudio, and
# PipeWire with WirePlumber and its PulseAudio service on a private bus. One life of the program
# per server, both at once, each on a desktop of its own. In turn, on each:
#   - forty changes of track by the sound layer alone (track_changes) follow each other with
#     no silence and no click, half of them made while the caller is kept from running for
#     60 ms in the middle, as on a loaded machine;
#   - three 2-second tones that end by themselves are heard for exactly 2 s each, with no
#     silence at the changes (the next track follows the last frame of the one before);
#   - pause, resume, stop, play and five changes by key are heard without a click (a sine
#     predictor leaves nothing of the fades), the changes by key without silence, and while
#     paused the stream is closed or corked;
#   - the server is killed and started again: one line says so, and the sound is heard again
#     within 3 s of the new server answering;
#   - headphones are plugged in: a second output appears and becomes the default, the server
#     moves the stream to it, and the show is heard there within 3 s, with no word of a lost
#     output, and its pause key still acts there, without a click;
#   - the pause key is heard to act within 100 ms;
#   - a steady tone plays for TAMVISK_SOAK_SECONDS (300): its dropouts are counted.
# The last two depend on the whole machine's load as much as on the program: their figures are
# said, and fail the test only with TAMVISK_SOUND_STRICT=1.
# Usage: tests/e2e/sound_server_e2e.sh path/to/tamvisk
set -euo pipefail

exe=$(realpath "$1")
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
soak=${TAMVISK_SOAK_SECONDS:-300}
. "$root/tests/e2e/lib.sh"
. "$root/tests/e2e/support/sound_servers.sh"
checks() { /usr/bin/python3 "$root/tests/e2e/sound_checks.py" "$@"; }
tones=(441 630 490 551.25)  # whole periods of 100, 70, 90 and 80 frames
second_bytes=$((44100 * 8))

# ---- One life against one server (runs on its own desktop) ---------------------------------
life() {
    local name=$1 dir=$2 kind=$3 folder=$4
    pid="" rec="" failures=0
    export $(sound_env "$dir")
    say() { echo "$name: $*"; }
    bad() { echo "$name: FAIL: $*"; failures=$((failures + 1)); }
    fail() { bad "$*"; exit 1; }  # for lib.sh's start_show and focus_show
    cleanup_life() {
        if [ -n "$pid" ]; then kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; fi
        if [ -n "$rec" ]; then kill "$rec" 2>/dev/null; wait "$rec" 2>/dev/null || true; fi
    }
    trap cleanup_life EXIT
    record() {  # record FILE [SINK]: the monitor of SINK ("out"), from now on
        parec -d "${2:-out}.monitor" --format=float32le --rate=44100 --channels=2 --raw --latency-msec=20 >"$1" 2>>"$folder/parec.txt" &
        rec=$!
    }
    size() { stat -c %s "$1" 2>/dev/null || echo 0; }
    # heard_after REC FROM SECONDS: once the show is heard in REC after byte FROM (waited for up
    # to SECONDS), how many seconds after that byte it began; fails if it never is.
    heard_after() { wait_for "$3" checks sounding "$1" "$2" >/dev/null && checks sounding "$1" "$2"; }
    grown() { [ "$(size "$1")" -ge "$2" ]; }  # grown FILE BYTES
    running() { kill -0 "$pid" 2>/dev/null || { bad "the program ended"; cat "$folder/out.txt"; exit 1; }; }
    key() { running; xdotool key "$1"; }

    mkdir -p "$folder/music"
    for i in 0 1 2; do sox -n -r 44100 -c 2 -b 16 "$folder/music/t$i.wav" synth 2 sine "${tones[$i]}" vol 0.5; done
    sox -n -r 44100 -c 2 -b 16 "$folder/music/t3.flac" synth $((soak + 60)) sine "${tones[3]}" vol 0.5
    printf '4\nt0.wav@One@\nt1.wav@Two@\nt2.wav@Three@\nt3.flac@Steady@\n' >"$folder/music/music.cfg"

    # Forty changes through the sound layer alone, before the show starts, as the player makes
    # them: the new track follows the old with no silence and no click, wherever the server is
    # in taking its pieces, and when the caller is kept waiting for a processor in the middle.
    local changes
    changes="$(dirname "$exe")/track_changes"
    [ -x "$changes" ] || fail "no track_changes next to $exe"
    record "$folder/c.raw"
    "$changes" 40 "$folder/music/t0.wav" "$folder/music/t1.wav" 2>>"$folder/changes.txt" || bad "track_changes failed"
    if grep -q 'no real-time thread' "$folder/changes.txt"; then say "$(grep -m1 'no real-time thread' "$folder/changes.txt")"; fi
    kill "$rec"; wait "$rec" 2>/dev/null || true
    local c
    c=$(size "$folder/c.raw")
    if r=$(checks tracks "$folder/c.raw" 0 "$c" 0 "${tones[0]}" "${tones[1]}"); then say "40 changes by the layer alone: no gap"
    else bad "40 changes by the layer alone: $r"; fi
    if r=$(checks clicks "$folder/c.raw" 0 "$c" "${tones[0]}" "${tones[1]}"); then say "40 changes, no clicks: $r"; else bad "40 changes, clicks: $r"; fi

    record "$folder/a.raw"
    # The show's first sound comes within moments of its start: the recording runs first.
    wait_for 10 grown "$folder/a.raw" $((second_bytes / 10)) || true
    work=$folder  # where start_show puts the program's output; kept, not cleaned up
    start_show --in "$folder" env SDL_AUDIODRIVER=pulseaudio "$exe"
    focus_show

    # Three tones end by themselves, then the steady one plays.
    local sounding_from a
    sounding() { checks sounding "$folder/a.raw" 0 >/dev/null; }
    wait_for 120 sounding || { bad "nothing heard"; exit 1; }
    a=$(size "$folder/a.raw")
    wait_for 120 grown "$folder/a.raw" $((a + 8 * second_bytes))
    if r=$(checks tracks "$folder/a.raw" 0 "$(size "$folder/a.raw")" 2 "${tones[@]}"); then say "changes by themselves: $r"; else bad "changes by themselves: $r"; fi

    # Pause (closed or corked while paused), resume, stop, play, a change back by key.
    stream_corked() {  # every sink input of the server is corked (none is fine too)
        local listing
        listing=$(pactl list sink-inputs 2>/dev/null) || return 1
        [ "$(grep -c '^Sink Input #' <<<"$listing")" = "$(grep -c 'Corked: yes' <<<"$listing")" ]
    }
    stream_corked && bad "no playing stream before the pause"
    local k0 k1
    k0=$(size "$folder/a.raw")
    key c
    if wait_for 10 stream_corked; then say "paused: the stream is closed or corked"; else bad "paused, but a stream still plays"; fi
    wait_for 30 grown "$folder/a.raw" $(($(size "$folder/a.raw") + second_bytes))
    # The key is heard to act: silence within 100 ms of the key (from the recording, which
    # lags a little, so the figure errs long). Judged with TAMVISK_SOUND_STRICT=1, like the
    # dropouts, since a busy machine delays the show's reading of the key as much as its sound.
    local heard_in
    heard_in=$(checks falls_silent "$folder/a.raw" "$k0") || heard_in=never
    if [ "$heard_in" != never ] && [ "$heard_in" -le 100 ]; then say "the pause key was heard to act in $heard_in ms"
    elif [ "${TAMVISK_SOUND_STRICT:-}" = 1 ]; then bad "the pause key was heard to act in $heard_in ms (100 at most)"
    else say "the pause key was heard to act in $heard_in ms (over 100; not judged without TAMVISK_SOUND_STRICT=1)"; fi
    key x; wait_for 30 grown "$folder/a.raw" $(($(size "$folder/a.raw") + second_bytes))
    key v; wait_for 30 grown "$folder/a.raw" $(($(size "$folder/a.raw") + second_bytes))
    key x; wait_for 30 grown "$folder/a.raw" $(($(size "$folder/a.raw") + second_bytes))
    local kz
    kz=$(size "$folder/a.raw")
    # Back, on, back, on and back again, half a second apart: each change writes over what the
    # server has queued, at whatever moment the server takes its next piece.
    local change
    for change in z b z b z; do
        key $change; wait_for 30 grown "$folder/a.raw" $(($(size "$folder/a.raw") + second_bytes / 2))
    done
    wait_for 30 grown "$folder/a.raw" $(($(size "$folder/a.raw") + 3 * second_bytes))
    k1=$(size "$folder/a.raw")
    if r=$(checks tracks "$folder/a.raw" "$kz" "$k1" 0 "${tones[@]}"); then say "change by key: $r"; else bad "change by key: $r"; fi
    if r=$(checks clicks "$folder/a.raw" 0 "$k1" "${tones[@]}"); then say "no clicks: $r"; else bad "clicks: $r"; fi

    # Nothing went away yet: an output that is slow to start on a busy machine is not lost.
    if grep -q '^tamvisk: sound: the sound output was lost' "$folder/out.txt"; then
        bad "the output was said to be lost while its server ran: $(grep -m1 '^tamvisk: sound:' "$folder/out.txt")"
    fi

    # The server goes away and comes back.
    kill "$rec" 2>/dev/null; wait "$rec" 2>/dev/null || true; rec=""
    stop_sound_server "$dir"
    if [ "$kind" = pulseaudio ]; then start_pulseaudio "$dir"; else start_pipewire "$dir"; fi
    # Recorded from the moment the new server answers; the sink runs all the time, so the
    # recording's own length is the clock.
    record "$folder/b.raw"
    local after
    if ! after=$(heard_after "$folder/b.raw" 0 60); then bad "not heard again after the server came back"
    elif [ "$(echo "$after <= 3" | bc)" = 1 ]; then say "heard again $after s after the new server answered"
    else bad "heard again only $after s after the new server answered (3 s at most)"; fi
    lost_said() { grep -q '^tamvisk: sound: the sound output was lost' "$folder/out.txt"; }
    wait_for 10 lost_said && say "said: $(grep -m1 '^tamvisk: sound:' "$folder/out.txt")" || bad "the loss was not said"

    # The steady tone, without a dropout.
    local s0 s1
    s0=$(size "$folder/b.raw")
    wait_for $((soak * 3)) grown "$folder/b.raw" $((s0 + soak * second_bytes)) || bad "the recording stalled"
    s1=$(size "$folder/b.raw")
    running
    # Dropouts come from the whole machine's load as much as from the program, and two shows
    # drawn in software already fill two cores: the count is said, and fails the test only
    # with TAMVISK_SOUND_STRICT=1 (for a quiet machine).
    if r=$(checks dropouts "$folder/b.raw" "$s0" "$s1"); then say "steady tone: $r"
    elif [ "${TAMVISK_SOUND_STRICT:-}" = 1 ]; then bad "steady tone: $r"
    else say "steady tone (dropouts not judged; TAMVISK_SOUND_STRICT=1 does): $r"; fi

    # Headphones plugged in: a new output appears and the desktop makes it the default. The
    # server moves the stream that follows the default there; the show keeps that stream (no
    # output is lost or opened again), is heard on the new output and still answers its keys.
    kill "$rec" 2>/dev/null; wait "$rec" 2>/dev/null || true; rec=""
    local said_before p0 moved_in
    said_before=$(grep -c '^tamvisk: sound:' "$folder/out.txt" || true)
    pactl load-module module-null-sink sink_name=phones rate=44100 channels=2 format=float32le >/dev/null ||
        fail "no second output could be made on the server"
    record "$folder/p.raw" phones
    wait_for 10 grown "$folder/p.raw" $((second_bytes / 2)) || true
    p0=$(size "$folder/p.raw")
    pactl set-default-sink phones
    if ! moved_in=$(heard_after "$folder/p.raw" "$p0" 30); then bad "not heard on the new default output"
    else
        if [ "$(echo "$moved_in <= 3" | bc)" = 1 ]; then say "heard on the new default output $moved_in s after it became the default"
        else bad "heard on the new default output only $moved_in s after it became the default (3 s at most)"; fi
        wait_for 30 grown "$folder/p.raw" $(($(size "$folder/p.raw") + second_bytes))
        p0=$(size "$folder/p.raw")
        key c
        wait_for 30 grown "$folder/p.raw" $((p0 + second_bytes))
        if r=$(checks falls_silent "$folder/p.raw" "$p0"); then say "the pause key acts on the new output: silent after $r ms"
        else bad "the pause key did not silence the new output: $r"; fi
        if r=$(checks clicks "$folder/p.raw" 0 "$(size "$folder/p.raw")" "${tones[3]}"); then say "no clicks on the new output: $r"
        else bad "clicks on the new output: $r"; fi
    fi
    if [ "$(grep -c '^tamvisk: sound:' "$folder/out.txt" || true)" != "$said_before" ]; then
        bad "the move to the new output was taken for a lost output: $(grep '^tamvisk: sound:' "$folder/out.txt" | tail -1)"
    fi
    [ "$failures" = 0 ]
}

if [ "${2:-}" = life ]; then
    shift 2
    life "$@"
    exit
fi

work=$(mktemp -d)
lives=()
cleanup() {
    for p in "${lives[@]}"; do kill "$p" 2>/dev/null || true; done
    end_sound_server "$work/pulseaudio" 2>/dev/null || true
    end_sound_server "$work/pipewire" 2>/dev/null || true
    wait 2>/dev/null || true
    # TAMVISK_KEEP_SOUND=folder keeps the recordings and the servers' logs.
    [ -n "${TAMVISK_KEEP_SOUND:-}" ] && cp -r "$work"/. "$TAMVISK_KEEP_SOUND"/
    rm -rf "$work"
}
trap cleanup EXIT

start_pulseaudio "$work/pulseaudio"
start_pipewire "$work/pipewire"
for kind in pulseaudio pipewire; do
    mkdir -p "$work/$kind-life"
    "$root/scripts/with-desktop.sh" --size 800x600 bash "$0" "$exe" life "$kind" "$work/$kind" "$kind" "$work/$kind-life" \
        >"$work/$kind-life.txt" 2>&1 &
    lives+=($!)
done
status=0
for i in 0 1; do wait "${lives[$i]}" || status=1; done
lives=()
cat "$work/pulseaudio-life.txt" "$work/pipewire-life.txt"
if [ "$status" != 0 ]; then
    for kind in pulseaudio pipewire; do
        echo "--- $kind: the program said" >&2
        cat "$work/$kind-life/out.txt" >&2 || true
    done
fi
exit "$status"
