#!/usr/bin/env bash
# End to end under load: the real program with the bundled music takes 30 s of key auto-repeat,
# B and Z held in turn (a track change per repeat), while the pointer sweeps the panel without a
# pause. Frames must keep coming throughout (counted from outside by
# tests/e2e/support/frame_counter.c; the rates before, during and after are printed), the tracks
# must really change (the music file the program holds open changes), and the load must leave no
# memory behind: the heap in use (the bytes the C library's allocator has handed out and not had
# back, reported by the same preloaded library) over the 10 s after the load stays within 16 MB
# of the heap over the 10 s before it (medians). Each track change frees one stream and makes
# another, and the load must have made at least 128 (sound files opened, counted by the same
# library; some 600 in practice): a leak of one stream's buffer (its 512 kB ring alone) per change
# would add 32 MB and more. Without a leak the heap in use moves by up to 6 MB between two
# moments, with what the renderer holds for the frame in hand; resident memory, printed but not
# judged, moves by 3 to 5 MB more as the allocator keeps and gives back the pages of freed streams.
# Usage: tests/e2e/load_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
exe=$(realpath "$1")
counter_library=${TAMVISK_FRAME_COUNTER_LIBRARY:-$(dirname "$exe")/libtamvisk_frame_counter.so}
[ -f "$counter_library" ] || { echo "FAIL: no frame counter library at $counter_library" >&2; exit 1; }
export TAMVISK_FRAME_COUNTER_LIBRARY=$counter_library
on_private_desktop --size 800x600
make_work
on_clean_up() { xdotool keyup b z 2>/dev/null || true; }

frames() { local n; n=$(cat "$work/frames.txt" 2>/dev/null || echo 0); echo $((10#${n:-0})); }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
open_track() { ls -l "/proc/$pid/fd" 2>/dev/null | grep -o 'music/[^ ]*' | head -1 || true; }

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
start_show env SDL_AUDIODRIVER=dummy LD_PRELOAD="$counter_library" TAMVISK_FRAME_COUNTER="$work/frames.txt" \
    TAMVISK_HEAP_REPORT="$work/heap.txt" "$exe"
wait_for 180 in_phase main || fail "the main scene never showed (B and Z act only after the intro)"
focus_show

# Memory, every half second from now to the end: seconds, resident kB, heap bytes, files opened.
(while :; do echo "$SECONDS $(rss_kb) $(cat "$work/heap.txt" 2>/dev/null)"; sleep 0.5; done) >"$work/memory.txt" 2>/dev/null &
sampler=$!
helpers+=($sampler)
before_began=$SECONDS
before=$(rate_over 10)
rss_start=$(rss_kb)

# The load: the pointer sweeps the panel without pause; B and Z are held in turn, 5 s each.
(while :; do for x in 0 60 120 180 240 300 360 380 395 410 425 300 150; do xdotool mousemove "$x" 585; done; done) &
helpers+=($!)
(for _ in 1 2 3; do xdotool keydown b; sleep 5; xdotool keyup b; xdotool keydown z; sleep 5; xdotool keyup z; done) &
keys=$!
helpers+=($keys)
load_began=$SECONDS
during=""
tracks_seen=""
sampled=""
changes=0
last_track=""
while kill -0 "$keys" 2>/dev/null; do
    during="$during $(rate_over 2)"
    ended && fail "the program ended under load"
    track=$(open_track)
    sampled="$sampled ${track:-none}"
    if [ -n "$track" ] && [ "$track" != "$last_track" ]; then
        changes=$((changes + 1))
        last_track=$track
        case " $tracks_seen " in *" $track "*) ;; *) tracks_seen="$tracks_seen $track" ;; esac
    fi
done
load_seconds=$((SECONDS - load_began))
for helper in "${helpers[@]}"; do
    [ "$helper" = "$sampler" ] || { kill "$helper" 2>/dev/null || true; wait "$helper" 2>/dev/null || true; }
done
helpers=($sampler)
rss_end=$(rss_kb)
after_began=$SECONDS
after=$(rate_over 10)
rss_after=$(rss_kb)
ended && fail "the program ended after the load"

# median COLUMN FROM TO: the median of a column of the memory samples taken from FROM to TO s.
median() {
    awk -v column="$1" -v from="$2" -v to="$3" '$1 >= from && $1 < to && NF == 4 { print $column + 0 }' "$work/memory.txt" |
        sort -n | awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 0 }'
}
# opened_at SECONDS: sound files opened by then (the last sample taken before).
opened_at() { awk -v t="$1" '$1 < t && NF == 4 { n = $4 + 0 } END { print n + 0 }' "$work/memory.txt"; }
rss_before=$(median 2 "$before_began" "$load_began")
rss_during=$(median 2 "$load_began" "$after_began")
rss_later=$(median 2 "$after_began" $((SECONDS + 1)))
heap_before=$(($(median 3 "$before_began" "$load_began") / 1024))
heap_after=$(($(median 3 "$after_began" $((SECONDS + 1))) / 1024))
opened=$(($(opened_at "$after_began") - $(opened_at "$load_began")))

echo "frames per second: before $before; during (every 2 s) $during; after $after"
echo "track changes seen from outside (the open music file, sampled every 2 s): $changes, files:$tracks_seen (in turn:$sampled); sound files opened under the load: $opened"
echo "heap in use (medians over 10 s): ${heap_before} kB before the load, ${heap_after} kB after it ($((heap_after - heap_before)) kB)"
echo "resident memory (not judged): medians ${rss_before} kB before the load, ${rss_during} kB during its $load_seconds s, ${rss_later} kB after; ${rss_start} kB as it began, ${rss_end} kB as it ended"
[ "$changes" -ge 3 ] || fail "the open track changed only $changes times under 30 s of B and Z"
[ "$heap_before" -gt 0 ] && [ "$heap_after" -gt 0 ] || fail "no heap samples (is the frame counter preloaded?)"
[ "$opened" -ge 128 ] ||
    fail "only $opened sound files opened under the load: too few changes to tell a leak of one stream buffer each"
[ $((heap_after - heap_before)) -le 16384 ] ||
    fail "the heap in use grew by $((heap_after - heap_before)) kB over the load ($opened streams made): memory is not given back"

kill -TERM "$pid"
expect_end 60 0 "SIGTERM"
echo "ok: frames throughout 30 s of load, the heap back where it was, status 0"
