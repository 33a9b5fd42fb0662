#!/usr/bin/env bash
# End to end: a library of thousands of files named on the command line, on a private session
# bus with the desktop's media controls read by playerctl, heard through SDL's disk audio driver.
# A folder of 3,000 files (the first an Ogg tagged "Opening Artist" / "Opening", the others
# links to one WAV tone; each track a minute long, so the list stays where the test puts it) and an .m3u naming one of them again under an #EXTINF title: the first
# track is heard and the desktop's title is its tags'; Previous wraps to the last entry, the
# m3u's, titled "Closing Entry"; Previous again gives the folder's last file, titled by its name.
# Usage: tests/e2e/large_library_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --session-bus --size 800x600
ok() { echo "ok ($SECONDS s): $*"; }
running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }
player() { timeout 20 playerctl --player=tamvisk "$@" 2>/dev/null; }
seen=""
title_is() { running; seen=$(player metadata title || true); [ "$seen" = "$1" ]; }
heard_first() {
    running
    [ -s "$work/audio.raw" ] || return 1
    /usr/bin/python3 "$root/tests/e2e/heard_tones.py" "$work/audio.raw" >"$work/heard.txt"
    grep -q "$1" "$work/heard.txt"
}

wait_for_window_manager
mkdir -p "$work/music/library"
sox -n -r 44100 -c 2 -b 16 "$work/first.wav" synth 60 sine 440 vol 0.5
ffmpeg -v error -i "$work/first.wav" -metadata artist="Opening Artist" -metadata title="Opening" \
    "$work/music/library/0001 first.ogg"
sox -n -r 44100 -c 2 -b 16 "$work/music/library/track 2.wav" synth 60 sine 660 vol 0.5
/usr/bin/python3 -c 'import os, sys
for n in range(3, 3001): os.link(sys.argv[1] + "/track 2.wav", sys.argv[1] + "/track %d.wav" % n)' "$work/music/library"
printf '#EXTM3U\n#EXTINF:60,Closing Entry\nlibrary/track 7.wav\n' >"$work/music/library.m3u"

start_show --in "$work/music" --leave-dialog env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" \
    "$exe" --fullscreen library library.m3u
wait_for 120 heard_first '^440' || fail "the first track was not heard: $(cat "$work/heard.txt" 2>/dev/null)"
wait_for 60 title_is "Opening Artist - Opening" || fail "the desktop's title is '$seen', not the first track's tags"
ok "the first of 3,001 tracks heard; the desktop's title is its tags': $seen"

# Commands reach the player once the intro has given way to the main scene.
wait_for 240 in_phase main || fail "the main scene never came"
player previous || fail "playerctl previous failed"
wait_for 60 title_is "Closing Entry" || fail "after Previous the desktop's title is '$seen', not the m3u's"
player previous || fail "playerctl previous failed"
wait_for 60 title_is "track 3000" || fail "after Previous again the desktop's title is '$seen', not the file's name"
wait_for 120 heard_first '^440 660' || fail "the wrap to the list's end was not heard: $(cat "$work/heard.txt")"
ok "Previous: the m3u's own title, then the folder's last file by its name; heard $(cat "$work/heard.txt")"
! grep '^tamvisk:' "$out" | grep -qv '^tamvisk: desktop:' || fail "unexpected lines on standard error: $(cat "$out")"
ok "the program said nothing on standard error"
