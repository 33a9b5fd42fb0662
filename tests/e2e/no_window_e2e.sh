#!/usr/bin/env bash
# End to end: on a desktop whose X server offers no OpenGL (no GLX), the show's window cannot be
# made. The program accepts the setup dialog, says so in a message box (and on standard error),
# and once the box is answered ends with status 1 within 10 s. Forty starts.
# Usage: tests/e2e/no_window_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --no-gl

cd "$root"  # the bundled music is there: only the window is missing
said_so() { grep -qF "window could not be opened, so Tamvisk cannot run" "$work/out.txt"; }
tries=40
failures=0
slowest=0
for try in $(seq 1 "$tries"); do
    start_show --leave-dialog env SDL_AUDIODRIVER=dummy "$exe"
    check_fatal_start "try $try" "the missing window"
done
printf "%d tries, %d failed; the slowest ended %.2f s after its box was answered\n" "$tries" "$failures" "$slowest"
[ "$failures" = 0 ]
