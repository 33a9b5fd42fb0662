#!/usr/bin/env bash
# End to end: what the desktop's media widgets show of a track beyond its title (artist, album,
# art), read by the real playerctl and gdbus on a private session bus (dbus-run-session) with the
# show on a desktop of its own (Xvfb + openbox). The tracks are made here with ffmpeg: an MP3
# tagged with artist, album and title, with a JPEG cover embedded (ID3v2 APIC, as ffmpeg's
# attached picture); a WAV file with no tags at all, named by an M3U playlist as
# "Some Band - Some Song"; and an Ogg Vorbis file whose artist and album hold characters that
# D-Bus refuses (U+FFFE, U+FDD0). Two lives of the program:
#   1. The cache folder ($XDG_CACHE_HOME, a path with a space) already holds nine old copies:
#      the tagged track -> xesam:artist ['Ärtist Ünö'] (a list, seen in gdbus), xesam:album,
#      the title as the marquee shows it ("Ärtist Ünö - Covered Tone"), mpris:artUrl a file in
#      the cache folder's tamvisk/ named by a hash, whose bytes and pixels are the cover's; the
#      old copies pruned to eight -> next: the untagged track, its playlist title not split, no
#      artist or album, the art the show's still (the landscape built into the program, pixel for
#      pixel) -> previous: the cover's copy again, not written again -> next, next: the Ogg file's
#      title, artist and album with U+FFFD for each refused character, the rest of the metadata
#      still there.
#   2. The cache folder cannot be written (a file stands where tamvisk/ would be; root can write
#      anywhere else): artist and album as before, no mpris:artUrl, one line on standard error;
#      next: still no art and no second line, and the show plays on.
# The first life ends with Quit (status 0); the second is killed.
# Usage: tests/e2e/desktop_track_art_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail
# gdbus prints what is not ASCII as "?" in the C locale, which a fresh machine's empty
# environment gives; the names here are compared as UTF-8.
export LC_ALL=C.UTF-8

. "$(dirname "$(realpath "$0")")/lib.sh"
# A session bus of its own (dbus-run-session) around the private desktop.
[ -n "${TAMVISK_ON_BUS:-}" ] || TAMVISK_ON_BUS=1 exec dbus-run-session -- bash "$(realpath "$0")" "$1"
begin_e2e "$1" --size 800x600
ok() { echo "ok ($SECONDS s): $*"; }

player() { timeout 20 playerctl --player=tamvisk "$@" 2>/dev/null; }
metadata() {
    timeout 20 gdbus call --session --dest org.mpris.MediaPlayer2.tamvisk --object-path /org/mpris/MediaPlayer2 \
        --method org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player Metadata
}
running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }
# is WHAT COMMAND...: COMMAND's output is WHAT (polled, a generous minute).
output_is() { [ "$("${command[@]}")" = "$wanted" ]; }
is() {
    wanted=$1; shift; command=("$@")
    wait_for 60 output_is || fail "$* says '$("$@")', not '$wanted'"
}
title_is() { running; is "$1" player metadata xesam:title; }
# lacks KEY: the published metadata has no KEY (the title is there, so it has been asked for).
lacks() {
    local published
    published=$(metadata) || return 1
    grep -q "'xesam:title'" <<<"$published" && ! grep -q "'$1'" <<<"$published"
}
position() { player position | cut -d. -f1; }
past_intro() { running; [ "$(position)" -ge 6 ]; }
# The local path of a file:// URI.
uri_path() { /usr/bin/python3 -c 'import sys, urllib.parse; u = sys.argv[1]; assert u.startswith("file:///"); print(urllib.parse.unquote(u[7:]))' "$1"; }
# same_pixels A B: the two pictures decode to the same size and the same pixels.
same_pixels() {
    /usr/bin/python3 -c '
import sys
from PIL import Image
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
sys.exit(0 if a.size == b.size and a.tobytes() == b.tobytes() else 1)' "$1" "$2"
}
copies() { find "$cache/tamvisk" -maxdepth 1 -name 'art-*' | sort; }

wait_for_window_manager
cd "$work"

# ---- The tracks -----------------------------------------------------------------------------
# The cover: a 320 x 320 test picture. The tagged track: 40 s of a tone (its intro is 10.3 %).
ffmpeg -v error -f lavfi -i "testsrc2=size=320x320" -frames:v 1 -q:v 3 cover.jpg
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=40" -i cover.jpg -map 0:a -map 1:v \
    -c:a libmp3lame -b:a 96k -c:v copy -id3v2_version 3 \
    -metadata artist="Ärtist Ünö" -metadata album="Älbum of Tones" -metadata title="Covered Tone" \
    -metadata:s:v title="Album cover" -metadata:s:v comment="Cover (front)" -disposition:v attached_pic tagged.mp3
# Not a tag, not even the encoder's name.
ffmpeg -v error -f lavfi -i "sine=frequency=660:sample_rate=22050:duration=240" -fflags +bitexact \
    -flags:a +bitexact -map_metadata -1 plain.wav
/usr/bin/python3 -c 'import sys; d = open(sys.argv[1], "rb").read(); sys.exit(0 if open(sys.argv[2], "rb").read() in d else 1)' \
    tagged.mp3 cover.jpg || fail "ffmpeg did not embed the cover as it is"
printf '#EXTM3U\n#EXTINF:240,Some Band - Some Song\nplain.wav\n' >list.m3u
ffmpeg -v error -f lavfi -i "sine=frequency=550:duration=60" -c:a libvorbis \
    -metadata artist="$(printf 'Band\xef\xbf\xbeX')" -metadata album="$(printf 'Al\xef\xb7\x90bum')" -metadata title=Odd odd.ogg
tracks=("$work/tagged.mp3" "$work/list.m3u" "$work/odd.ogg")
ok "tracks: $(ffprobe -v error -show_entries format_tags=artist,album,title -of compact=p=0 tagged.mp3), cover $(identify -format '%wx%h %m' cover.jpg); plain.wav untagged"

# ---- 1. Artist, album and the cover; the show's still for a track without them ------------
cache="$work/my cache"
mkdir -p "$cache/tamvisk"
for i in 1 2 3 4 5 6 7 8 9; do
    cp cover.jpg "$cache/tamvisk/art-000000000000000$i.jpg"
    touch -d "2020-01-0$i" "$cache/tamvisk/art-000000000000000$i.jpg"
done
start_show --leave-dialog env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" XDG_CACHE_HOME="$cache" \
    "$exe" --windowed "${tracks[@]}"
listed() { running; playerctl --list-all 2>/dev/null | grep -qx tamvisk; }
wait_for 120 listed || fail "playerctl does not list the player: $(playerctl --list-all 2>&1)"
title_is "Ärtist Ünö - Covered Tone"
is "Ärtist Ünö" player metadata xesam:artist
is "Älbum of Tones" player metadata xesam:album
ok "playerctl metadata:"
player metadata | sed 's/^/    /'
grep -qF "'xesam:artist': <['Ärtist Ünö']>" <<<"$(metadata)" || fail "xesam:artist is not a list of strings: $(metadata)"
grep -qF "'xesam:album': <'Älbum of Tones'>" <<<"$(metadata)" || fail "xesam:album is not a string: $(metadata)"
cover_uri=$(player metadata mpris:artUrl)
cover_copy=$(uri_path "$cover_uri")
[[ "$cover_uri" == "file://$work/my%20cache/tamvisk/art-"????????????????.jpg ]] ||
    fail "mpris:artUrl is $cover_uri, not a file named by a hash in $cache/tamvisk"
cmp -s "$cover_copy" cover.jpg || fail "the art file is not the embedded cover's bytes"
same_pixels "$cover_copy" cover.jpg || fail "the art file's pixels are not the cover's"
ok "artist a list of one, album a string; art $cover_uri: the cover's bytes and pixels; gdbus:"
metadata | sed 's/^/    /'
[ "$(copies | wc -l)" = 8 ] || fail "the cache folder holds $(copies | wc -l) copies, not 8: $(copies)"
for gone in 1 2; do
    [ ! -e "$cache/tamvisk/art-000000000000000$gone.jpg" ] || fail "the oldest copies were not pruned: $(copies)"
done
ok "nine old copies and the cover's: the two oldest pruned, eight kept"
cover_inode=$(stat -c %i "$cover_copy")

wait_for 120 past_intro || fail "the first track's position stays at $(position) s"
player next >/dev/null || fail "playerctl next failed"
title_is "Some Band - Some Song"
wait_for 60 lacks xesam:artist || fail "an artist for the untagged track: $(metadata)"
lacks xesam:album || fail "an album for the untagged track: $(metadata)"
still_uri=$(player metadata mpris:artUrl)
still_copy=$(uri_path "$still_uri")
[[ "$still_uri" == "file://$work/my%20cache/tamvisk/art-"????????????????.jpg && "$still_uri" != "$cover_uri" ]] ||
    fail "mpris:artUrl of the untagged track is $still_uri"
same_pixels "$still_copy" "$root/resources/206-background.jpg" || fail "the art of the untagged track is not the show's landscape"
ok "the untagged track: title 'Some Band - Some Song' not split, no artist or album; art the show's still ($(identify -format '%wx%h' "$still_copy"), the landscape's pixels)"
player metadata | sed 's/^/    /'
still_inode=$(stat -c %i "$still_copy")
player previous >/dev/null || fail "playerctl previous failed"
title_is "Ärtist Ünö - Covered Tone"
is "$cover_uri" player metadata mpris:artUrl
[ "$(stat -c %i "$cover_copy")" = "$cover_inode" ] || fail "the cover's copy was written again"
player next >/dev/null || fail "playerctl next failed"
title_is "Some Band - Some Song"
is "$still_uri" player metadata mpris:artUrl
[ "$(stat -c %i "$still_copy")" = "$still_inode" ] || fail "the still's copy was written again"
[ "$(copies | wc -l)" = 8 ] || fail "the cache folder holds $(copies | wc -l) copies, not 8: $(copies)"
ok "previous and next again: the same two files, neither written again"
player next >/dev/null || fail "playerctl next failed"
replaced=$'\xef\xbf\xbd'  # U+FFFD
title_is "Band${replaced}X - Odd"
is "Band${replaced}X" player metadata xesam:artist
is "Al${replaced}bum" player metadata xesam:album
is "$still_uri" player metadata mpris:artUrl
ok "characters D-Bus refuses in the tags: each one U+FFFD, the metadata whole:"
player metadata | sed 's/^/    /'
unexpected=$(grep -v -e '^CRITICAL' "$work/out.txt" || true)
[ -z "$unexpected" ] || fail "unexpected lines: $unexpected"
timeout 20 gdbus call --session --dest org.mpris.MediaPlayer2.tamvisk --object-path /org/mpris/MediaPlayer2 \
    --method org.mpris.MediaPlayer2.Quit >/dev/null || fail "Quit failed"
expect_end 600 0 "Quit (675 frames of the exit roll)"
ok "Quit: the exit roll, status 0"

# ---- 2. A cache folder that cannot be written ------------------------------------------------
blocked="$work/blocked"
mkdir -p "$blocked"
echo "in the way" >"$blocked/tamvisk"
gone() { ! playerctl --list-all 2>/dev/null | grep -qx tamvisk; }
wait_for 30 gone || fail "the first life's bus name outlives it"
start_show --leave-dialog env SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio2.raw" XDG_CACHE_HOME="$blocked" \
    "$exe" --windowed "${tracks[@]}"
wait_for 120 listed || fail "playerctl does not list the player: $(playerctl --list-all 2>&1)"
title_is "Ärtist Ünö - Covered Tone"
is "Ärtist Ünö" player metadata xesam:artist
is "Älbum of Tones" player metadata xesam:album
lacks mpris:artUrl || fail "mpris:artUrl with the cache folder blocked: $(metadata)"
line="tamvisk: desktop: the track's picture cannot be kept in $blocked/tamvisk (Not a directory); the desktop's media controls show none"
said() { grep -qxF "$line" "$work/out.txt"; }
wait_for 30 said || fail "no line about the cache folder"
ok "cache folder blocked: artist and album, no art; said: $line"
player metadata | sed 's/^/    /'
wait_for 120 past_intro || fail "the first track's position stays at $(position) s"
player next >/dev/null || fail "playerctl next failed"
title_is "Some Band - Some Song"
lacks mpris:artUrl || fail "mpris:artUrl with the cache folder blocked: $(metadata)"
is Playing player status
first=$(player position)
later() { running; [ "$(echo "$(player position) > $first + 1" | bc)" = 1 ]; }
wait_for 60 later || fail "the position stays at $(player position) from $first"
[ "$(grep -c "cannot be kept" "$work/out.txt")" = 1 ] || fail "not one line: $(cat "$work/out.txt")"
unexpected=$(grep -v -e '^CRITICAL' "$work/out.txt" | grep -vxF "$line" || true)
[ -z "$unexpected" ] || fail "unexpected lines: $unexpected"
ok "the next track: no art, no second line; the show plays on ($first s, then $(player position) s)"
