#!/usr/bin/env bash
# End to end: started where there is no music/music.cfg, the program accepts the setup dialog,
# then says in a message box (and on standard error) that it has no music to play, naming the
# playlist file and why; once the box is answered it ends with status 1.
# Usage: tests/e2e/no_music_e2e.sh path/to/tamvisk
set -euo pipefail

exe=$(realpath "$1")
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
if [ -z "${TAMVISK_ON_DESKTOP:-}" ]; then
    TAMVISK_ON_DESKTOP=1 exec "$root/scripts/with-desktop.sh" bash "$(realpath "$0")" "$exe"
fi

work=$(mktemp -d)
pid=""
cleanup() { [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/out.txt" >&2 || true; exit 1; }

. "$root/tests/e2e/lib.sh"

cd "$work"  # no music/ folder here
SDL_AUDIODRIVER=dummy "$exe" >"$work/out.txt" 2>&1 &
pid=$!

dialog_id() { xdotool search --all --pid "$pid" --name '^Tamvisk Setup$' 2>/dev/null | head -1 || true; }
dialog_has_focus() { [ -n "$(dialog_id)" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(dialog_id)" ]; }
wait_for 60 dialog_has_focus || { timeout 10 xdotool windowactivate --sync "$(dialog_id)" 2>/dev/null || true; }
wait_for 30 dialog_has_focus || fail "no focused setup dialog"
xdotool key Return

said_so() { grep -q 'has no music to play: music/music.cfg could not be opened' "$work/out.txt"; }
wait_for 120 said_so || fail "no word of the missing playlist"

# Answer the message box as a user would, until the program has ended.
ended() { ! kill -0 "$pid" 2>/dev/null; }
answer_box() { xdotool key Return 2>/dev/null || true; sleep 0.5; ended; }
wait_for 60 answer_box || fail "the program did not end after its message"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" = 1 ] || fail "exit status $status, not 1"
echo "ok: $(grep -m1 'has no music' "$work/out.txt"); status 1"
