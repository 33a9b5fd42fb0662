#!/usr/bin/env bash
# End to end: the real program with the bundled music on an 800 x 600 desktop shows its phases
# in order: the intro picture with its captions over the first 10.3 % of the first track, the
# white flash, then the main scene, which stays. Screenshots are classified against the show's
# own pictures; the sequence must run intro -> white -> main and never go back.
# Usage: tests/e2e/show_phases_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --size 800x600
on_failure() { echo "phases seen: ${phases:-}"; }

cd "$root"
phases=""
start_show env SDL_AUDIODRIVER=dummy "$exe"

last=""
deadline=$((SECONDS + 240))
while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program ended"
    import -window root "$work/shot.png" 2>/dev/null || continue
    phase=$(phase_shown "$work/shot.png")
    if [ "$phase" != "$last" ]; then
        phases="$phases $phase"
        last=$phase
        cp "$work/shot.png" "$work/$phase.png"
    fi
    # Done once the main scene has been seen a while after the flash.
    case "$phases" in *intro*white*main) main_since=${main_since:-$SECONDS} ;; esac
    if [ -n "${main_since:-}" ] && [ $((SECONDS - main_since)) -ge 5 ]; then break; fi
done

case "$phases" in
    *intro*white*main) ;;
    *) fail "expected the intro, then the white flash, then the main scene" ;;
esac
[ "$last" = main ] || fail "the show left the main scene"
case "${phases#*white}" in *intro*) fail "the intro came back after the flash" ;; esac
[ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp "$work"/*.png "$TAMVISK_KEEP_SHOTS"/

kill -TERM "$pid"
expect_end 60 0 "SIGTERM"
echo "ok: phases seen:$phases"
