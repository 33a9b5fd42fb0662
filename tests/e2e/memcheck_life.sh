#!/usr/bin/env bash
# The real program under valgrind's memcheck, with the software renderer, for one short life: the
# setup dialog accepted with Return, the intro played past (a test-made 20-second tone, so it lasts
# about 2 s), the main scene drawn, Esc starting the exit roll and Esc again ending the program with
# status 0. At the end memcheck's leak check must find no block definitely lost that the program's
# own code allocated (the first caller of the allocator outside the C and C++ libraries is in the
# executable). Blocks that system libraries lose are counted and printed, not failed on.
# Slow by nature (every instruction is checked): it runs in the test command on its own, not among
# the end-to-end tests.
# Usage: tests/e2e/memcheck_life.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
command -v valgrind >/dev/null || { echo "FAIL: no valgrind (scripts/install-deps.sh installs it)" >&2; exit 1; }
begin_e2e "$1" --size 800x600
on_clean_up() { [ -n "${TAMVISK_KEEP_REPORT:-}" ] && cp "$work"/memcheck.*.xml "$TAMVISK_KEEP_REPORT"/ 2>/dev/null; }

mkdir "$work/music"
sox -n -r 22050 -c 1 -b 16 "$work/music/tone.wav" synth 20 sine 110 vol 0.5
printf '1\ntone.wav@A test tone@\n' >"$work/music/music.cfg"
cd "$work"

# Mesa compiles its drawing code at run time; memcheck must notice code written to memory.
start_show --dialog-within 900 env SDL_AUDIODRIVER=dummy valgrind --tool=memcheck --smc-check=all-non-file --num-callers=40 \
    --leak-check=full --show-leak-kinds=definite --errors-for-leak-kinds=definite \
    --xml=yes --xml-file="$work/memcheck.%p.xml" "$exe"
program=$pid

running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }

shows_main_scene() {
    running
    show_id=$(xdotool search --all --pid "$pid" --onlyvisible --name '^Tamvisk$' 2>/dev/null | head -1 || true)
    [ -n "$show_id" ] || return 1
    import -window root "$work/scene.png" 2>/dev/null || return 1
    [ "$(/usr/bin/python3 "$root/tests/e2e/classify_frame.py" "$work/scene.png" "$root/resources")" = main ]
}
wait_for 2400 shows_main_scene || fail "the main scene never came"
echo "ok: the setup dialog accepted, the intro played past, the main scene shown under memcheck"

show_has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$show_id" ]; }
timeout 30 xdotool windowactivate --sync "$show_id" 2>/dev/null || true
wait_for 120 show_has_focus || fail "the show's window did not take the keyboard focus"
xdotool key Escape
sleep 5
xdotool key Escape
expect_end 1200 0 "Esc twice"

# A process that forks without exec writes a report of its own, under its own number.
/usr/bin/python3 "$root/tests/e2e/memcheck_leaks.py" "$work/memcheck.$program.xml" "$exe"
