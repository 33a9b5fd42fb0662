#!/usr/bin/env bash
# End to end: music named on the command line and dropped on the window, heard through SDL's disk
# audio driver, each track a tone of its own pitch.
# Life 1, `--windowed` with a tagged file, an unplayable file, a folder with a subfolder and
# numbered names, an .m3u with a relative entry and #EXTINF, a .pls and a missing path: no setup
# dialog; one line for the missing path and one for the unplayable file; the tracks heard in
# order, the folder's in natural order, then round again; the titles as the program makes them
# (read back through playlist_dump). Then a drop of a text file changes nothing and says so, and
# a drop of two files (an XDND drop from xdnd_drop.py) switches to them at once, in their order.
# Life 2, PATHs without an option and nothing playable in them: the setup dialog still asks, then
# the no-music box names the paths and the program ends with status 1.
# Also: --help, --version, an unknown option (usage on standard error, status 2).
# Usage: tests/e2e/music_paths_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --size 1024x768
dump="$(dirname "$exe")/playlist_dump"
running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }
said() { grep -qF -- "$1" "$work/out.txt"; }

# ---- Options that only print ---------------------------------------------------------------
version=$("$exe" --version)
[ "$(head -n 1 <<<"$version")" = "tamvisk 1.0.0" ] || fail "--version: $version"
grep -qx 'Licence GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl-3.0.html>.' <<<"$version" ||
    fail "--version does not name the licence: $version"
"$exe" --help | grep -q '^Usage: tamvisk \[--windowed | --fullscreen\] \[PATH ...\]$' || fail "--help"
status=0
"$exe" --loud "$work" >"$work/usage-out.txt" 2>"$work/usage-err.txt" || status=$?
[ "$status" = 2 ] && [ ! -s "$work/usage-out.txt" ] && grep -q '^Usage: tamvisk' "$work/usage-err.txt" &&
    grep -qF 'unknown option "--loud"' "$work/usage-err.txt" || fail "an unknown option: status $status"
echo "ok: --help and --version (the version and the licence) print; an unknown option gives the usage on standard error and status 2"

# ---- The music: 1.5 s tones of their own pitch (one of a minute) -------------------------------
tone() { sox -n -r 44100 -c 2 -b 16 "$1" synth "${3:-1.5}" sine "$2" vol 0.5; }
mkdir -p "$work/music/album/CD 1" "$work/music/lists" "$work/music/tones" "$work/drop"
tone "$work/tone.wav" 300
ffmpeg -v error -i "$work/tone.wav" -metadata artist="Ärtist" -metadata title="Sönġ" "$work/music/tagged.ogg"
echo "not sound" >"$work/music/broken.mp3"
tone "$work/music/album/CD 1/track 9.wav" 400
tone "$work/music/album/track 2.wav" 500
tone "$work/music/album/track 10.wav" 600
echo "cover" >"$work/music/album/cover.jpg"
tone "$work/music/tones/m3u.wav" 700
printf '#EXTM3U\r\n#EXTINF:2,From The M3U\r\n../tones/m3u.wav\r\n' >"$work/music/lists/list.m3u"
tone "$work/music/tones/pls.wav" 800
printf '[playlist]\nFile1=../tones/pls.wav\nTitle1=From The PLS\nNumberOfEntries=1\n' >"$work/music/lists/list.pls"
tone "$work/drop/first.wav" 1000
tone "$work/drop/second.wav" 1200
tone "$work/drop/long.wav" 900 60
echo "words" >"$work/drop/notes.txt"
paths=(tagged.ogg broken.mp3 album lists/list.m3u lists/list.pls missing.ogg)

# The titles, as the program makes them.
(cd "$work/music" && SDL_AUDIODRIVER=dummy "$dump" "${paths[@]}" 2>/dev/null | cut -f1,2) >"$work/titles.txt"
expected_titles=$(printf '%s\t%s\n' tagged.ogg "Ärtist - Sönġ" broken.mp3 broken \
    "album/CD 1/track 9.wav" "track 9" "album/track 2.wav" "track 2" "album/track 10.wav" "track 10" \
    lists/../tones/m3u.wav "From The M3U" lists/../tones/pls.wav "From The PLS")
[ "$(cat "$work/titles.txt")" = "$expected_titles" ] || fail "titles:$(echo; cat "$work/titles.txt")"
echo "ok: titles from tags, file names, #EXTINF and the .pls"

# ---- Life 1 ----------------------------------------------------------------------------------
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
start_show --in "$work/music" --leave-dialog "$exe" --windowed "${paths[@]}"
show_id=""
show_mapped() {
    running
    [ -z "$(setup_dialog_of "$pid")" ] || fail "a setup dialog despite --windowed"
    show_id=$(show_window_of "$pid")
    [ -n "$show_id" ] && xwininfo -id "$show_id" 2>/dev/null | grep -q 'Map State: IsViewable'
}
wait_for 120 show_mapped || fail "the show's window never came"
said "tamvisk: missing.ogg: no such file or folder; left out" || fail "no line for the missing path"
echo "ok: --windowed opens the show without the setup dialog; the missing path is named"

heard() { /usr/bin/python3 "$root/tests/e2e/heard_tones.py" "$work/audio.raw" "${1:-0}"; }
heard_in_order() {
    running
    [ -s "$work/audio.raw" ] || return 1
    heard >"$work/heard.txt"
    grep -q "^300 400 500 600 700 800 300" "$work/heard.txt"
}
wait_for 240 heard_in_order || fail "heard '$(cat "$work/heard.txt")', not 300 400 500 600 700 800 300"
said 'cannot play "broken.mp3"' || fail "no line for the unplayable file"
echo "ok: heard $(cat "$work/heard.txt"): the file, the folder in natural order, the .m3u, the .pls, round again"

# ---- Drops -----------------------------------------------------------------------------------
drop() { timeout 60 /usr/bin/python3 "$root/tests/e2e/xdnd_drop.py" "$show_id" "$@"; }
drop "$work/drop/notes.txt" || fail "the window did not take the drop of a text file"
wait_for 30 said "nothing playable in $work/drop/notes.txt; the playlist stays as it was" ||
    fail "no line for a drop with nothing playable"
seconds_heard() { echo $(($(stat -c %s "$work/audio.raw") / 352800)); }
mark=$(seconds_heard)
still_the_same() {
    running
    heard "$mark" >"$work/heard.txt"
    [ "$(wc -w <"$work/heard.txt")" -ge 3 ]
}
wait_for 120 still_the_same || fail "too little heard after the drop"
grep -qE '1000|1200' "$work/heard.txt" && fail "a drop of nothing playable changed the music: $(cat "$work/heard.txt")"
echo "ok: a drop with nothing playable changes nothing and says so"

# The two files are dropped while a track of a minute plays: whether they play at once then does
# not hang on how soon a busy machine hands a drop over (the old list's next track is a minute
# away, where a 1.5 s track could end while the drop is on its way).
drop "$work/drop/long.wav" || fail "the window did not take the drop of one file"
mark=$(seconds_heard)
long_playing() {
    running
    heard "$mark" >"$work/heard.txt"
    grep -qE '(^| )900$' "$work/heard.txt"
}
wait_for 120 long_playing || fail "after the drop of one file heard '$(cat "$work/heard.txt")', not 900"
drop "$work/drop/first.wav" "$work/drop/second.wav" || fail "the window did not take the drop of two files"
# From the second in which the drop finished: what was playing then, at most, and the new tracks.
mark=$(seconds_heard)
switched() {
    running
    heard "$mark" >"$work/heard.txt"
    grep -qE '(^| )1000 1200 1000( |$)' "$work/heard.txt"
}
wait_for 120 switched || fail "after the drop heard '$(cat "$work/heard.txt")', not 1000 1200 1000"
case "$(sed -E 's/(^| )1000 1200 1000.*//' "$work/heard.txt")" in "" | 900) ;; *) fail "not at once: $(cat "$work/heard.txt")" ;; esac
import -window root "$work/dropped.png" 2>/dev/null || true
[ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp "$work/dropped.png" "$TAMVISK_KEEP_SHOTS"/
echo "ok: a drop of two files plays them at once, in their order: $(cat "$work/heard.txt")"
wmctrl -i -c "$show_id"
wait_for 60 ended || fail "the program did not end after its window was closed"
pid=""

# ---- Life 2: nothing playable; the setup dialog still asks ------------------------------------
export SDL_AUDIODRIVER=dummy
start_show --in "$work" --leave-dialog "$exe" drop/notes.txt nowhere
accept_setup_dialog "$pid" || fail "no setup dialog for PATHs without an option"
box_says() { said "Tamvisk has no music to play: nothing playable was found in drop/notes.txt and nowhere."; }
wait_for 60 box_says || fail "no message naming the paths"
answer_box_then_end "$pid" 1 "$work/out.txt" || fail "the program did not end with status 1"
echo "ok: PATHs without an option: the setup dialog, then the no-music box naming them, status 1"
