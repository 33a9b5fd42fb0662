#!/usr/bin/env bash
# End to end: the real program with the bundled music on an 800 x 600 desktop shows its phases
# in order: the intro picture with its captions over the first 10.3 % of the first track, the
# white flash, then the main scene, which stays. Screenshots are classified against the show's
# own pictures; the sequence must run intro -> white -> main and never go back.
# Usage: tests/e2e/show_phases_e2e.sh path/to/tamvisk   (from the project root)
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
fail() { echo "FAIL: $*" >&2; echo "phases seen: ${phases:-}" >&2; exit 1; }

cd "$root"
SDL_AUDIODRIVER=dummy "$exe" >"$work/out.txt" 2>&1 &
pid=$!

phases=""
last=""
deadline=$((SECONDS + 240))
while [ "$SECONDS" -lt "$deadline" ]; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/out.txt" >&2; fail "the program ended"; }
    # Accept the setup dialog as it comes, for a full-screen start.
    # (typed into the focused dialog as a user would: `xdotool key --window` can lose the key
    # release when the dialog goes away on the press, leaving Return held down).
    dialog=$(xdotool search --name '^Tamvisk Setup$' 2>/dev/null | head -1 || true)
    if [ -n "$dialog" ]; then
        timeout 10 xdotool windowactivate --sync "$dialog" 2>/dev/null || true
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] && xdotool key Return
        sleep 0.2
        continue
    fi
    import -window root "$work/shot.png" 2>/dev/null || continue
    phase=$(/usr/bin/python3 "$root/tests/e2e/classify_frame.py" "$work/shot.png" "$root/resources")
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
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 0 ] || fail "exit status $status"
echo "ok: phases seen:$phases"
