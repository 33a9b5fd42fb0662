#!/usr/bin/env bash
# End to end under load: the real program with the bundled music takes 30 s of key auto-repeat,
# B and Z held in turn (a track change per repeat), while the pointer sweeps the panel without a
# pause. Frames must keep coming throughout (counted from outside by
# tests/e2e/support/frame_counter.c; the rates before, during and after are printed), the tracks
# must really change (the music file the program holds open changes), and resident memory, sampled
# every half second, must not grow after the first 5 s of load: its median over the last 10 s stays
# within 1 MB of its median over seconds 5 to 15, and no sample rises more than 3 MB above the
# highest of the first 5 s. Under the load it moves within a band of 3 to 5 MB as memory is taken
# and given back from one moment to the next (no trend: over 90 s the later peak stayed below the
# first one), so a single sample says little; the medians show a growth, the peak a burst.
# Usage: tests/e2e/load_e2e.sh path/to/tamvisk
set -euo pipefail

exe=$(realpath "$1")
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
counter_library=${TAMVISK_FRAME_COUNTER_LIBRARY:-$(dirname "$exe")/libtamvisk_frame_counter.so}
[ -f "$counter_library" ] || { echo "FAIL: no frame counter library at $counter_library" >&2; exit 1; }
if [ -z "${TAMVISK_ON_DESKTOP:-}" ]; then
    TAMVISK_ON_DESKTOP=1 TAMVISK_FRAME_COUNTER_LIBRARY=$counter_library \
        exec "$root/scripts/with-desktop.sh" --size 800x600 bash "$(realpath "$0")" "$exe"
fi

work=$(mktemp -d)
pid=""
helpers=()
cleanup() {
    local helper
    for helper in "${helpers[@]}"; do kill "$helper" 2>/dev/null || true; done
    xdotool keyup b z 2>/dev/null || true
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/err.txt" >&2 || true; exit 1; }

. "$root/tests/e2e/lib.sh"

frames() { local n; n=$(cat "$work/frames.txt" 2>/dev/null || echo 0); echo $((10#${n:-0})); }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
open_track() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -o 'music/[^ ]*' | head -1 || true; }
ended() { ! kill -0 "$pid" 2>/dev/null; }
dialog_id() { xdotool search --all --pid "$pid" --name '^Tamvisk Setup$' 2>/dev/null | head -1 || true; }
dialog_has_focus() { [ -n "$(dialog_id)" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(dialog_id)" ]; }
show_id() { xdotool search --all --pid "$pid" --name '^Tamvisk$' 2>/dev/null | head -1 || true; }
show_has_focus() { [ -n "$(show_id)" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(show_id)" ]; }
in_main_scene() {
    import -window root "$work/shot.png" 2>/dev/null || return 1
    [ "$(/usr/bin/python3 "$root/tests/e2e/classify_frame.py" "$work/shot.png" "$root/resources")" = main ]
}

# Frames per second over the next $1 seconds; fails if not one frame comes in that time.
rate_over() {
    local seconds=$1 first last
    first=$(frames)
    sleep "$seconds"
    last=$(frames)
    [ "$last" -gt "$first" ] || fail "no frame presented in $seconds s"
    echo "$(((last - first) * 10 / seconds))" | sed 's/.$/.&/'
}

cd "$root"  # the bundled music/
SDL_AUDIODRIVER=dummy LD_PRELOAD="$counter_library" TAMVISK_FRAME_COUNTER="$work/frames.txt" \
    "$exe" >"$work/err.txt" 2>&1 &
pid=$!
wait_for 60 dialog_has_focus || { timeout 10 xdotool windowactivate --sync "$(dialog_id)" 2>/dev/null || true; }
wait_for 30 dialog_has_focus || fail "no focused setup dialog"
xdotool key Return
wait_for 180 in_main_scene || fail "the main scene never showed (B and Z act only after the intro)"
wait_for 60 show_has_focus || { timeout 10 xdotool windowactivate --sync "$(show_id)" 2>/dev/null || true; }
wait_for 30 show_has_focus || fail "the show's window does not have the keyboard focus"

before=$(rate_over 10)
rss_start=$(rss_kb)

# The load: the pointer sweeps the panel without pause; B and Z are held in turn, 5 s each.
(while :; do for x in 0 60 120 180 240 300 360 380 395 410 425 300 150; do xdotool mousemove "$x" 585; done; done) &
helpers+=($!)
(for _ in 1 2 3; do xdotool keydown b; sleep 5; xdotool keyup b; xdotool keydown z; sleep 5; xdotool keyup z; done) &
keys=$!
helpers+=($keys)
load_began=$SECONDS
(while :; do echo "$SECONDS $(rss_kb)"; sleep 0.5; done) >"$work/rss.txt" 2>/dev/null &
helpers+=($!)
during=""
tracks_seen=""
changes=0
last_track=""
while kill -0 "$keys" 2>/dev/null; do
    during="$during $(rate_over 2)"
    ended && fail "the program ended under load"
    track=$(open_track)
    if [ -n "$track" ] && [ "$track" != "$last_track" ]; then
        changes=$((changes + 1))
        last_track=$track
        case " $tracks_seen " in *" $track "*) ;; *) tracks_seen="$tracks_seen $track" ;; esac
    fi
done
load_seconds=$((SECONDS - load_began))
for helper in "${helpers[@]}"; do kill "$helper" 2>/dev/null || true; wait "$helper" 2>/dev/null || true; done
helpers=()
rss_end=$(rss_kb)
rss_first_5s=$(awk -v t="$load_began" '$1 < t + 5 && $2 > m { m = $2 } END { print m + 0 }' "$work/rss.txt")
rss_peak_later=$(awk -v t="$load_began" '$1 >= t + 5 && $2 > m { m = $2 } END { print m + 0 }' "$work/rss.txt")
rss_samples=$(wc -l <"$work/rss.txt")
median_rss() {  # median_rss FROM TO: the median sample of those taken from FROM to TO s
    awk -v from="$1" -v to="$2" '$1 >= from && $1 < to { print $2 }' "$work/rss.txt" | sort -n |
        awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 0 }'
}
rss_settled=$(median_rss $((load_began + 5)) $((load_began + 15)))
rss_last=$(median_rss $((SECONDS - 10)) $((SECONDS + 1)))

after=$(rate_over 10)
rss_after=$(rss_kb)
ended && fail "the program ended after the load"
[ "$changes" -ge 3 ] || fail "the open track changed only $changes times under 30 s of B and Z"

echo "frames per second: before $before; during (every 2 s) $during; after $after"
echo "resident memory: ${rss_start} kB before the load; highest ${rss_first_5s} kB in its first 5 s, highest ${rss_peak_later} kB after ($rss_samples samples over $load_seconds s); median ${rss_settled} kB over seconds 5 to 15, ${rss_last} kB over the last 10 s; ${rss_end} kB at its end, ${rss_after} kB 10 s after"
echo "track changes seen from outside (the open music file, sampled every 2 s): $changes, files:$tracks_seen"
[ "$rss_first_5s" -gt 0 ] && [ "$rss_peak_later" -gt 0 ] && [ "$rss_settled" -gt 0 ] &&
    [ "$rss_last" -gt 0 ] || fail "no memory samples"
[ $((rss_last - rss_settled)) -le 1024 ] ||
    fail "resident memory grew by $((rss_last - rss_settled)) kB after the first 5 s of load (medians)"
[ $((rss_peak_later - rss_first_5s)) -le 3072 ] ||
    fail "resident memory rose $((rss_peak_later - rss_first_5s)) kB above the first 5 s of load"

kill -TERM "$pid"
wait_for 60 ended || fail "no end after SIGTERM"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "exit status $status"
echo "ok: frames throughout 30 s of load, memory flat, status 0"
