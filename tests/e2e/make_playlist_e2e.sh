#!/usr/bin/env bash
# End to end: scripts/make-playlist.sh on a folder of tagged and untagged files with awkward names
# (spaces, non-ASCII letters, "@", a line break) writes a music.cfg that the program's own reader
# (playlist_dump, built next to the program) reads back as the expected tracks and titles, each
# of which the sound layer opens: tag titles (with their artist) or file names, in UTF-8 as they
# stand, Cyrillic and Japanese included, and read back as UTF-8. Every file that cannot be listed is left out with
# a line naming it and why; the previous music.cfg is kept as music.cfg.bak; running it again
# changes nothing; --copy copies instead of linking; a folder without audio leaves music.cfg alone.
# Usage: tests/e2e/make_playlist_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

exe=$(realpath "$1")
root=$(cd "$(dirname "$(realpath "$0")")/../.." && pwd)
dump="$(dirname "$exe")/playlist_dump"
[ -x "$dump" ] || { echo "FAIL: no playlist_dump next to $exe" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/said.txt" ] && cat "$work/said.txt" >&2; exit 1; }
make_playlist() { bash "$root/scripts/make-playlist.sh" "$@" 2>"$work/said.txt"; }
said() { grep -qF -- "$1" "$work/said.txt" || fail "no line saying: $1"; }

# ---- The folder: half a second of tone in every format, with and without tags --------------
src=$work/src
mkdir -p "$src" "$work/show/music" "$work/empty"
sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 0.5 sine 440
encode() { ffmpeg -v error -i "$work/tone.wav" "${@:2}" "$src/$1"; }
encode "tagged song.ogg" -c:a libvorbis -metadata artist="Sigur" \
    -metadata title="Café Ωmega — “Zürich” łódź"
cp "$work/tone.wav" "$src/untagged_track 02.wav"
encode "Ünïcödé name.flac" -metadata title="Plain Title"
encode "кино.mp3" -c:a libmp3lame -metadata artist="坂本龍一" -metadata title="戦場のメリークリスマス"
encode "at title.opus" -c:a libopus -metadata title="me@home"
encode "newline title.mp3" -c:a libmp3lame -metadata title=$'two\nlines'
cp "$work/tone.wav" "$src/bad@name.wav"
cp "$work/tone.wav" "$src/line"$'\n'"break.wav"
echo "not sound" >"$src/broken.mp3"
echo "not sound either" >"$src/clip.m4a"
echo "liner notes" >"$src/notes.txt"
printf '1\nold.ogg@Old@\n' >"$work/show/music/music.cfg"

# ---- Written, with a line for each file left out ---------------------------------------------
make_playlist --music-dir "$work/show/music" "$src" || fail "make-playlist failed"
said "$src/bad@name.wav: left out: its name contains \"@\""
said "$src/line\\nbreak.wav: left out: its name contains a line break"
said "$src/at title.opus: left out: its title 'me@home' contains \"@\""
said "$src/newline title.mp3: left out: its title 'two\\nlines' contains a line break"
said "$src/broken.mp3: left out: ffprobe finds no audio in it"
said "$src/clip.m4a: left out: the show does not play .m4a files"
said "the previous $work/show/music/music.cfg is kept as $work/show/music/music.cfg.bak"
said "wrote $work/show/music/music.cfg: 4 tracks, 6 file(s) left out"
grep -q notes.txt "$work/said.txt" && fail "a file that is not audio was mentioned"
[ "$(cat "$work/show/music/music.cfg.bak")" = "$(printf '1\nold.ogg@Old@')" ] ||
    fail "the previous music.cfg was not kept"

# The file itself, byte for byte: count, then name@title@ lines; titles in UTF-8.
expected=$(printf '4\ntagged song.ogg@Sigur - Café Ωmega — “Zürich” łódź@\nuntagged_track 02.wav@untagged track 02@\nÜnïcödé name.flac@Plain Title@\nкино.mp3@坂本龍一 - 戦場のメリークリスマス@\n')
[ "$(cat "$work/show/music/music.cfg")" = "$expected" ] ||
    fail "music.cfg is not as expected:$(echo; od -c "$work/show/music/music.cfg")"
for name in "tagged song.ogg" "untagged_track 02.wav" "Ünïcödé name.flac" "кино.mp3"; do
    [ "$(readlink "$work/show/music/$name")" = "$src/$name" ] || fail "music/$name is not a link to $src/$name"
done
[ "$(ls "$work/show/music" | wc -l)" = 6 ] || fail "music/ holds more than the four links: $(ls "$work/show/music")"

# Read back by the program's reader; every track opens for playing.
(cd "$work/show" && SDL_AUDIODRIVER=dummy "$dump") >"$work/read.txt" 2>"$work/dump_errors.txt" ||
    fail "playlist_dump failed: $(cat "$work/dump_errors.txt")"
printf 'music/tagged song.ogg\tSigur - Café Ωmega — “Zürich” łódź\tUTF-8\topens
music/untagged_track 02.wav\tuntagged track 02\tWindows-1252\topens
music/Ünïcödé name.flac\tPlain Title\tWindows-1252\topens
music/кино.mp3\t坂本龍一 - 戦場のメリークリスマス\tUTF-8\topens
' >"$work/expected.txt"
cmp -s "$work/read.txt" "$work/expected.txt" ||
    fail "the program reads it back otherwise:$(echo; cat -A "$work/read.txt"; cat "$work/dump_errors.txt")"
echo "ok: 4 tracks written in UTF-8 and read back so by the program; 6 files left out, each named"

# ---- Again: nothing changes, no second backup ------------------------------------------------
make_playlist --music-dir "$work/show/music" "$src" || fail "make-playlist failed the second time"
said "already lists these 4 tracks; unchanged"
[ ! -e "$work/show/music/music.cfg.bak.2" ] || fail "a second backup was made of the same file"
[ "$(cat "$work/show/music/music.cfg")" = "$expected" ] || fail "music.cfg changed on the second run"

# ---- Copies instead of links -------------------------------------------------------------------
make_playlist --copy --music-dir "$work/copied/music" "$src" || fail "make-playlist --copy failed"
[ "$(cat "$work/copied/music/music.cfg")" = "$expected" ] || fail "--copy wrote another music.cfg"
[ -f "$work/copied/music/tagged song.ogg" ] && [ ! -L "$work/copied/music/tagged song.ogg" ] ||
    fail "--copy did not copy the files"

# ---- A folder without audio: an error, music.cfg left as it was ---------------------------------
status=0
make_playlist --music-dir "$work/show/music" "$work/empty" || status=$?
[ "$status" = 1 ] || fail "a folder without audio gave status $status, not 1"
said "no playable audio file in $work/empty; $work/show/music/music.cfg is left as it was"
[ "$(cat "$work/show/music/music.cfg")" = "$expected" ] || fail "music.cfg changed"
echo "ok: a second run changes nothing, --copy copies, a folder without audio leaves music.cfg alone"
