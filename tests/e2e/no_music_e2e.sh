#!/usr/bin/env bash
# End to end: started without a usable playlist, the program accepts the setup dialog, then says
# in a message box (and on standard error) that it has no music to play, naming the playlist file
# and why; once the box is answered it ends with status 1 within 10 s. Forty starts, going round
# the ways a playlist can be unusable: an exit that hangs once in twenty starts must show here.
# Usage: tests/e2e/no_music_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1"

# name | music.cfg's bytes (none: no music/ folder at all) | what the message says
cases=(
    "no music folder||music/music.cfg could not be opened"
    "a track count of 0|0\n|music/music.cfg lists no tracks (its track count is 0)"
    "a count beyond an int and no entry|99999999999999999999\n|music/music.cfg ends before its first entry is complete"
    "no count|song.ogg@Song@\n|music/music.cfg does not begin with a track count"
    "the first entry cut short|2\nsong.ogg@Song|music/music.cfg ends before its first entry is complete"
)

tries=40
failures=0
slowest=0
for try in $(seq 1 "$tries"); do
    IFS='|' read -r name bytes wanted <<<"${cases[$(((try - 1) % ${#cases[@]}))]}"
    rm -rf "$work/run" && mkdir "$work/run"
    if [ -n "$bytes" ]; then
        mkdir "$work/run/music"
        printf "$bytes" >"$work/run/music/music.cfg"
    fi
    start_show --in "$work/run" --leave-dialog env SDL_AUDIODRIVER=dummy "$exe"
    said_so() { grep -qF "Tamvisk has no music to play: $wanted" "$work/out.txt"; }
    check_fatal_start "try $try ($name)" "the playlist's problem"
done
printf "%d tries, %d failed; the slowest ended %.2f s after its box was answered\n" "$tries" "$failures" "$slowest"
[ "$failures" = 0 ]
