#!/usr/bin/env bash
# End to end: the real program with the bundled music on an 800 x 600 desktop shows its phases
# in order: the intro picture with its captions over the first 10.3 % of the first track, the
# white flash, then the main scene, which stays. Screenshots are classified against the show's
# own pictures; the flash, a few frames that a screenshot taken now and then misses on a busy
# machine, is seen in every frame by the frame counter (tests/e2e/support/frame_counter.c), which
# numbers the frames. In frame numbers the order must be: the last intro seen < the first white
# frame < the first main scene seen after it; and once the main scene is seen, no intro again.
# Usage: tests/e2e/show_phases_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --size 800x600
frame_counter_library
on_failure() { echo "phases seen (frame: phase):${phases:-}; white frames (count, first): $(white)"; }

cd "$root"
phases=""
start_show env SDL_AUDIODRIVER=dummy LD_PRELOAD="$counter_library" TAMVISK_FRAME_COUNTER="$work/frames.txt" \
    TAMVISK_WHITE_FRAMES="$work/white.txt" "$exe"

frame() { local n; n=$(cat "$work/frames.txt" 2>/dev/null || echo 0); echo $((10#${n:-0})); }
white() { local w; w=$(cat "$work/white.txt" 2>/dev/null || echo "0 0"); echo "$((10#${w% *})) $((10#${w#* }))"; }
first_white() { local w; w=$(white); echo "${w#* }"; }

last="" last_intro=0 first_main=0
deadline=$((SECONDS + 240))
while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    # The frame on screen at the screenshot is one of those numbered from `before` to `after`.
    before=$(frame)
    import -window root "$work/shot.png" 2>/dev/null || continue
    after=$(frame)
    phase=$(phase_shown "$work/shot.png")
    if [ "$phase" != "$last" ]; then
        phases="$phases $before..$after: $phase"
        last=$phase
        cp "$work/shot.png" "$work/$phase.png"
    fi
    case "$phase" in
        intro) [ "$first_main" = 0 ] || fail "the intro came back after the main scene"; last_intro=$before ;;
        main)
            flash=$(first_white)
            if [ "$first_main" = 0 ] && [ "$flash" -gt 0 ] && [ "$before" -gt "$flash" ]; then
                first_main=$before
                main_since=$SECONDS
            fi ;;
    esac
    # Done once the main scene has been seen a while after the flash.
    if [ -n "${main_since:-}" ] && [ $((SECONDS - main_since)) -ge 5 ]; then break; fi
done

flash=$(first_white)
[ "$last_intro" -gt 0 ] || fail "the intro was never seen"
[ "$flash" -gt 0 ] || fail "no white frame: the flash never came"
[ "$flash" -gt "$last_intro" ] || fail "the flash (frame $flash) came before the intro's end (seen at frame $last_intro)"
[ "$first_main" -gt 0 ] || fail "no main scene after the flash"
[ "$last" = main ] || fail "the show left the main scene"
[ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp "$work"/*.png "$TAMVISK_KEEP_SHOTS"/

kill -TERM "$pid"
expect_end 60 0 "SIGTERM"
echo "ok: phases seen (frame: phase):$phases; white frames (count, first): $(white)"
