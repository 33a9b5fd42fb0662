#!/usr/bin/env bash
# End to end: the real program on bad input, one case per run, each from a working folder of its
# own (the program reads music/music.cfg from there). Every case must say what is wrong in a line
# on standard error naming the file and the problem, and then either keep running with the
# tracks that can play (its picture on screen; SIGTERM then ends it with status 0) or end with a
# message box and status 1. Never a crash, never a hang, nothing left in its temporary folder.
# Usage: tests/e2e/bad_input_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --size 800x600
chmod 755 "$work"  # one case runs as the user nobody
fail() { echo "FAIL: $name: $*" >&2; cat "$dir/err.txt" >&2 || true; exit 1; }

# --- Fixtures, made once from the bundled music ----------------------------------------------
music=$root/music
sox "$music/petal_drift.ogg" "$work/short.wav" trim 30 3  # a short good track: the intro is soon over
head -c 10240 "$music/night_bloom.mp3" >"$work/cut.mp3"
head -c 10240 "$music/petal_drift.ogg" >"$work/cut.ogg"
/usr/bin/python3 - "$work" "$music/petal_drift.ogg" <<'EOF'
import random, sys
work, ogg = sys.argv[1], sys.argv[2]
rng = random.Random(11)
noise = lambda n: bytes(rng.randrange(256) for _ in range(n))
# Random bytes behind the first Ogg page of a real file (its stream header).
header = open(ogg, "rb").read(58)
open(f"{work}/corrupt.ogg", "wb").write(header + noise(200000))
# Garbage that begins with no count, and a count followed by garbage holding two "@" pairs.
open(f"{work}/garbage.cfg", "wb").write(b"\x00\xff" + noise(4094))
body = noise(3000).replace(b"@", b"x")
open(f"{work}/count_then_garbage.cfg", "wb").write(b"2\n" + body[:700] + b"@" + body[700:1400] + b"@"
                                                   + body[1400:2100] + b"@" + body[2100:] + b"@")
# A standard MIDI file: music, but no audio decoder reads it.
open(f"{work}/notes.mid", "wb").write(b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60"
                                      b"MTrk\x00\x00\x00\x0c\x00\x90\x3c\x40\x60\x80\x3c\x00\x00\xff\x2f\x00")
open(f"{work}/long_title.cfg", "wb").write(b"1\nshort.wav@" + b"L" * 10000 + b"@\n")
open(f"{work}/odd_title.cfg", "wb").write(b"1\nshort.wav@Tab\there\x01\x07\x1b[31m bell \xe9\xe8\xff\x80\x9f end@\n")
EOF

# --- The cases -------------------------------------------------------------------------------
# Each setup runs in the case's folder and may set case_env (extra environment) and case_user.
cfg() { mkdir -p music; printf '%b' "$1" >music/music.cfg; }
good() { ln -s "$work/short.wav" "music/${1:-good.wav}"; }

setup_no_music_folder() { :; }
setup_cfg_unreadable() {
    cfg '1\ngood.wav@Good@\n'; good; chmod 000 music/music.cfg
    cp "$exe" ./tamvisk; chmod 755 ./tamvisk; chmod -R a+rX . ; chmod 000 music/music.cfg
    case_user=nobody
}
setup_cfg_is_a_folder() { mkdir -p music/music.cfg; }
setup_count_2147483647() { cfg '2147483647\ngood.wav@Good@\n'; good; }
setup_negative_count() { cfg '-3\ngood.wav@Good@\n'; good; }
setup_binary_garbage() { mkdir music; cp "$work/garbage.cfg" music/music.cfg; }
setup_count_then_garbage() { mkdir music; cp "$work/count_then_garbage.cfg" music/music.cfg; }
setup_name_missing() { cfg '2\nmissing.ogg@Gone@\ngood.wav@Good@\n'; good; }
setup_name_is_a_folder() { cfg '2\nsub@A folder@\ngood.wav@Good@\n'; good; mkdir music/sub; }
setup_zero_length() { cfg '2\nempty.ogg@Empty@\ngood.wav@Good@\n'; good; : >music/empty.ogg; }
setup_truncated_mp3() { cfg '1\ncut.mp3@Cut MP3@\n'; cp "$work/cut.mp3" music/; }
setup_truncated_ogg() { cfg '1\ncut.ogg@Cut Ogg@\n'; cp "$work/cut.ogg" music/; }
setup_corrupt() { cfg '2\ncorrupt.ogg@Corrupt@\ngood.wav@Good@\n'; good; cp "$work/corrupt.ogg" music/; }
setup_unknown_format() { cfg '2\nnotes.mid@MIDI@\ngood.wav@Good@\n'; good; cp "$work/notes.mid" music/; }
setup_long_title() { mkdir music; cp "$work/long_title.cfg" music/music.cfg; good short.wav; }
setup_odd_title() { mkdir music; cp "$work/odd_title.cfg" music/music.cfg; good short.wav; }
setup_nothing_playable() {
    cfg '5\nmissing.ogg@A@\nsub@B@\nempty.ogg@C@\nnotes.mid@D@\nalso_missing.mp3@E@\n'
    mkdir music/sub; : >music/empty.ogg; cp "$work/notes.mid" music/
}
setup_temporary_folder_missing() { cfg '1\ngood.wav@Good@\n'; good; case_env=(TMPDIR=/nonexistent); }
setup_no_sound_device() { cfg '1\ngood.wav@Good@\n'; good; case_env=(SDL_AUDIODRIVER=no_such_driver); }

# name | runs or ends | what standard error must say (extended regular expressions, one per
# line that must be there, separated by " && ")
cases=(
    "no_music_folder|ends|music/music.cfg could not be opened \(No such file or directory\)"
    "cfg_unreadable|ends|music/music.cfg: cannot be opened: Permission denied"
    "cfg_is_a_folder|ends|music/music.cfg: cannot be read: Is a directory"
    "count_2147483647|runs|music/music.cfg: the file ends before entry 2 of 2147483647 is complete"
    "negative_count|ends|music/music.cfg lists no tracks \(its track count is -3\)"
    "binary_garbage|ends|music/music.cfg: does not begin with a track count"
    "count_then_garbage|ends|cannot play \"music/.*\\\\x[0-9A-F]{2}.*: No such file && none of the 2 tracks listed in music/music.cfg can be played"
    "name_missing|runs|\"music/missing.ogg\": No such file or directory"
    "name_is_a_folder|runs|\"music/sub\": not a regular file"
    "zero_length|runs|\"music/empty.ogg\": the file is empty \\(0 bytes\\)"
    "truncated_mp3|runs|\"music/cut.mp3\".*ends after"
    "truncated_ogg|runs|\"music/cut.ogg\".*ends after"
    "corrupt|runs|\"music/corrupt.ogg\""
    "unknown_format|runs|\"music/notes.mid\": not an audio format that can be read"
    "long_title|runs|music/music.cfg: the title of entry 1 is 10000 characters long; the marquee shows its first 255"
    "odd_title|runs|"
    "nothing_playable|ends|\"music/missing.ogg\": No such file && \"music/sub\": not a regular file && \"music/empty.ogg\": the file is empty && \"music/notes.mid\": not an audio format && \"music/also_missing.mp3\": No such file && none of the 5 tracks listed in music/music.cfg can be played"
    "temporary_folder_missing|runs|"
    "no_sound_device|runs|no audio output device could be opened"
)

# --- Running one case ------------------------------------------------------------------------
# The show's own picture (intro or main scene, so its textures were made) fills the screen.
shows_picture() {
    import -window root "$dir/shot.png" 2>/dev/null || return 1
    case $(phase_shown "$dir/shot.png") in
        intro | main) return 0 ;; *) return 1 ;;
    esac
}
said() {
    local pattern
    local IFS=$'\n'
    for pattern in $(sed 's/ && /\n/g' <<<"$1"); do
        LC_ALL=C grep -aqE -- "$pattern" "$dir/err.txt" || return 1
    done
}
answer_box() { xdotool key Return 2>/dev/null || true; sleep 0.5; ended; }

run_case() {
    local expect=$1 pattern=$2 runner=() program=$exe status
    case_env=()
    case_user=""
    dir=$work/$name
    mkdir -p "$dir/tmp"
    cd "$dir"
    "setup_$name"
    if [ -n "$case_user" ]; then
        runner=(setpriv --reuid="$case_user" --regid=nogroup --clear-groups)
        program=$dir/tamvisk
        chmod 777 "$dir/tmp"
    fi
    start_show --output "$dir/err.txt" env TMPDIR="$dir/tmp" SDL_AUDIODRIVER=dummy "${case_env[@]}" "${runner[@]}" "$program"
    if [ "$expect" = runs ]; then
        wait_for 120 shows_picture || fail "the show's picture never appeared"
        [ -z "$pattern" ] || wait_for 60 said "$pattern" || fail "standard error does not say /$pattern/"
        ended && fail "the program ended"
        kill -TERM "$pid"
        wait_for 60 ended || fail "no end after SIGTERM"
    else
        [ -z "$pattern" ] || wait_for 120 said "$pattern" || fail "standard error does not say /$pattern/"
        wait_for 60 answer_box || fail "the program did not end after its message"
    fi
    status=0
    wait "$pid" || status=$?
    pid=""
    case $expect in runs) want=0 ;; ends) want=1 ;; esac
    [ "$status" = "$want" ] || fail "exit status $status, not $want"
    [ -z "$(ls -A "$dir/tmp")" ] || fail "left in its temporary folder: $(ls -A "$dir/tmp")"
    if grep -aqiE 'sanitizer|segmentation|core dumped|terminate called' "$dir/err.txt"; then fail "crashed"; fi
    # Names from a damaged playlist may hold escape sequences: none may reach the terminal.
    if LC_ALL=C grep -aq $'\x1b' "$dir/err.txt"; then fail "an escape character reached standard error"; fi
    echo "ok: $name: $expect, status $status; said:"
    sed -e 's/^/    /' "$dir/err.txt" | cut -c1-300 | LC_ALL=C tr -c '\n[:print:]' '?'
    cd "$work"
}

only=${TAMVISK_CASE:-}  # one case by name, while working on it
for entry in "${cases[@]}"; do
    IFS='|' read -r name expect pattern <<<"$entry"
    [ -z "$only" ] || [ "$only" = "$name" ] || continue
    run_case "$expect" "$pattern"
done
