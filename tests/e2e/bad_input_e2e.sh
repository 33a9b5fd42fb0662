#!/usr/bin/env bash
# End to end: the real program on bad input, one case per run, each from a working folder of its
# own (the program reads music/music.cfg from there). Every case must say what is wrong in a line
# on standard error naming the file and the problem, and then either keep running with the
# tracks that can play (its picture on screen; SIGTERM then ends it with status 0) or end with a
# message box and status 1 (or, for a command line that is not understood, with its usage and
# status 2, before any display is asked for). Some cases then act on the running show over the
# session bus (a desktop's own) and check its answer. Never a crash, never a hang, nothing left
# in its temporary folder.
# Usage: tests/e2e/bad_input_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --session-bus --size 800x600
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
# An m3u in UTF-16 with its byte-order mark, as Windows tools write it.
open(f"{work}/utf16.m3u", "wb").write(b"\xff\xfe" + "#EXTINF:3,Wide\r\nshort.wav\r\n".encode("utf-16-le"))
# A picture named as music.
open(f"{work}/picture.ogg", "wb").write(b"\x89PNG\r\n\x1a\n" + noise(2000))
EOF

# --- The cases -------------------------------------------------------------------------------
# Each setup runs in the case's folder and may set case_env (extra environment) and case_user.
cfg() { mkdir -p music; printf '%b' "$1" >music/music.cfg; }
good() { ln -s "$work/short.wav" "music/${1:-good.wav}"; }
here() { ln -s "$work/short.wav" "${1:-good.wav}"; }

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
# Standard descriptors closed by whoever started it; a missing entry makes it say something.
closed() { cfg '2\nmissing.ogg@Gone@\ngood.wav@Good@\n'; good; case_close=$1; }
setup_closed_stdin() { closed '0<&-'; }
setup_closed_stdout() { closed '1>&-'; }
setup_closed_stderr() { closed '2>&-'; }
setup_closed_stdout_and_stderr() { closed '1>&- 2>&-'; }
# Something more to say once the show is on the session bus, and the bus still answering after.
said_on_the_bus() { refusal="only file:// URIs" refused_and_playing call OpenUri s "http://example.com/a.ogg"; }
act_closed_stdin() { said_on_the_bus; }
act_closed_stdout() { said_on_the_bus; }
act_closed_stderr() { said_on_the_bus; }
act_closed_stdout_and_stderr() { said_on_the_bus; }
# Files that are no regular files, named every way a user can name them.
setup_fifo_named() { here; mkfifo fifo.ogg; case_args=(fifo.ogg good.wav); }
setup_device_named() { here; ln -s /dev/zero zero.ogg; case_args=(zero.ogg good.wav); }
setup_fifo_in_folder() { mkdir album; here album/good.wav; mkfifo album/fifo.ogg; case_args=(album); }
setup_fifo_as_playlist() { here; mkfifo list.m3u; case_args=(list.m3u good.wav); }
setup_fifo_in_playlist() { here; mkfifo fifo.ogg; printf 'fifo.ogg\ngood.wav\n' >list.m3u; case_args=(list.m3u); }
# Playlists that name themselves, ten times over, or each other.
setup_self_naming_playlist() {
    here; { echo good.wav; for _ in $(seq 10); do echo fan.m3u; done; } >fan.m3u; case_args=(fan.m3u)
}
setup_mutual_playlists() {
    here; printf 'b.pls\ngood.wav\n' >a.m3u; printf '[playlist]\nFile1=a.m3u\n' >b.pls; case_args=(a.m3u)
}
# Names that would steer a terminal or flood it.
setup_name_with_controls() { here; case_args=($'bad\nname\a\e[2J.ogg' good.wav); }
setup_name_of_100000_bytes() {
    here; printf '%s.ogg\ngood.wav\n' "$(head -c 100000 /dev/zero | tr '\0' n)" >list.m3u; case_args=(list.m3u)
}
setup_count_beyond_an_int() { cfg '99999999999999999999\ngood.wav@Good@\n'; good; }
setup_empty_path() { case_args=(""); }
setup_windowed_and_fullscreen_without_display() {
    here; case_args=(--windowed --fullscreen good.wav); case_env=(DISPLAY= WAYLAND_DISPLAY=)
}
setup_temporary_folder_unwritable() { cfg '1\ngood.wav@Good@\n'; good; case_env=(TMPDIR=/proc); }
setup_utf16_playlist() { here short.wav; cp "$work/utf16.m3u" list.m3u; case_args=(list.m3u); }
# Over the session bus, to the running show.
setup_nan_volume() { cfg '1\ngood.wav@Good@\n'; good; }
setup_open_picture_named_ogg() { cfg '1\ngood.wav@Good@\n'; good; cp "$work/picture.ogg" .; }
setup_open_empty_ogg() { cfg '1\ngood.wav@Good@\n'; good; : >empty.ogg; }
setup_open_uri_with_zero_byte() { cfg '1\ngood.wav@Good@\n'; good; }
setup_open_uri_cut_after_percent() { cfg '1\ngood.wav@Good@\n'; good; }
setup_quit_while_minimised() { cfg '1\ngood.wav@Good@\n'; good; }
# Minimised, nothing is drawn, but the exit roll that Quit starts still runs out and ends it.
act_quit_while_minimised() {
    local window
    wait_for 240 on_the_bus || fail "the show never came onto the session bus"
    wait_for 240 in_phase main || fail "the main scene never came"
    # With the focus settled on the show first: a focus arriving late would bring it back.
    focus_show
    window=$(show_window_of "$pid")
    minimised() { xprop -id "$window" WM_STATE 2>/dev/null | grep -q 'window state: Iconic'; }
    xdotool windowminimize --sync "$window"
    wait_for 60 minimised || fail "the window was not minimised"
    on_bus quit >/dev/null || fail "Quit failed"
    wait_for 300 ended || fail "Quit did not end the minimised show"
}
# Signals while the show waits or works on its own: its message box, a folder of 20,000 files.
setup_signal_in_message_box() { :; }
setup_kill_in_message_box() { :; }
setup_signal_during_a_long_scan() {
    mkdir big
    /usr/bin/python3 -c 'import sys
for i in range(20000): open(f"big/{i:05}.wav", "wb").close()'
    case_args=(big)
}
setup_open_during_exit_roll() { cfg '1\ngood.wav@Good@\n'; good; here other.wav; }

mpris=(org.mpris.MediaPlayer2.tamvisk /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player)
# The player over the session bus, through gdbus (libglib2.0-bin, as the desktop tests use it):
#   on_bus get-property NAME | set-property NAME TYPE VALUE | call METHOD [s TEXT] | quit
# prints the answer, or the error. On a machine busy with other tests a show that draws a frame
# in seconds answers as slowly: each question may take most of a minute, and the show minutes to
# come onto the bus.
on_bus() {
    local what=$1
    shift
    case $what in
        get-property) set -- --method org.freedesktop.DBus.Properties.Get "${mpris[2]}" "$1" ;;
        set-property) set -- --method org.freedesktop.DBus.Properties.Set "${mpris[2]}" "$1" "<$2 $3>" ;;
        call) set -- --method "${mpris[2]}.$1" ${3+"'$3'"} ;;
        quit) set -- --method org.mpris.MediaPlayer2.Quit ;;
    esac
    timeout 60 gdbus call --session --timeout 50 --dest "${mpris[0]}" --object-path "${mpris[1]}" "$@" 2>&1
}
on_the_bus() { on_bus get-property PlaybackStatus >/dev/null; }
# A question to the bus itself.
to_the_bus() {
    timeout 60 gdbus call --session --timeout 50 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method "org.freedesktop.DBus.$1" "${@:2}" 2>&1
}
# The names on the bus, or gdbus's own complaint, for a failure's message.
bus_names() { to_the_bus ListNames | cut -c1-2000; echo " (gdbus: ${PIPESTATUS[0]})"; }
name_released() { [ "$(to_the_bus NameHasOwner "${mpris[0]}")" = "(false,)" ]; }
# A request answered with an error that says `refusal`, and the show still playing after it.
refused_and_playing() {
    local answer
    wait_for 240 on_the_bus || fail "the show never came onto the session bus: $(bus_names)"
    answer=$(on_bus "$@") && fail "\"$*\" was accepted: $answer"
    grep -qF -- "$refusal" <<<"$answer" || fail "the answer to \"$*\" does not say \"$refusal\": $answer"
    [ "$(on_bus get-property PlaybackStatus)" = "(<'Playing'>,)" ] || fail "not playing after \"$*\""
}
act_nan_volume() {
    local before
    wait_for 240 on_the_bus || fail "the show never came onto the session bus"
    before=$(on_bus get-property Volume)
    refusal="not NaN" refused_and_playing set-property Volume double nan
    [ "$(on_bus get-property Volume)" = "$before" ] || fail "the volume changed: $(on_bus get-property Volume)"
}
# A file handed over waits for the main scene, as the track keys do; then it is judged.
open_in_main_scene() {
    wait_for 240 in_phase main || fail "the main scene never came"
    refusal="no track in it can be played" refused_and_playing call OpenUri s "file://$dir/$1"
}
act_open_picture_named_ogg() { open_in_main_scene picture.ogg; }
act_open_empty_ogg() { open_in_main_scene empty.ogg; }
act_open_uri_with_zero_byte() { refusal="%00, a zero byte" refused_and_playing call OpenUri s "file://$dir/a%00b.ogg"; }
act_open_uri_cut_after_percent() { refusal="not followed by two hexadecimal digits" refused_and_playing call OpenUri s "file://$dir/a%"; }
# Quit (as Esc) starts the exit roll, which lasts at least 1.6 s (167 frames of at least 10 ms
# each): time enough to ask. The program then ends by itself.
act_open_during_exit_roll() {
    local answer
    wait_for 240 on_the_bus || fail "the show never came onto the session bus"
    wait_for 240 in_phase main || fail "the main scene never came"
    on_bus quit >/dev/null || fail "Quit failed"
    answer=$(on_bus call OpenUri s "file://$dir/other.wav") && fail "OpenUri was taken during the exit roll"
    grep -qF "the show is ending" <<<"$answer" || fail "the answer does not say the show is ending: $answer"
    # 675 frames: on a busy machine the show draws a few a second.
    wait_for 300 ended || fail "the program did not end after its exit roll"
}

# name | how it goes | what standard error must say (extended regular expressions, one per line
# that must be there, separated by " && "). How it goes: runs; ends (after its message box);
# rolls (runs, then ends by itself through its exit roll); usage (ends at once, status 2);
# box-SIGNAL (the signal sent while its message box is up takes the box away, with any helper
# process); closes (SIGTERM while it starts up ends it as its loop would: status 0, no message).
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
    "closed_stdin|runs|\"music/missing.ogg\": No such file"
    "closed_stdout|runs|\"music/missing.ogg\": No such file"
    "closed_stderr|runs|"
    "closed_stdout_and_stderr|runs|"
    "fifo_named|runs|fifo.ogg: is a pipe or socket, not a regular file; left out"
    "device_named|runs|zero.ogg: is a device, not a regular file; left out"
    "fifo_in_folder|runs|album/fifo.ogg: is a pipe or socket, not a regular file; left out"
    "fifo_as_playlist|runs|list.m3u: is a pipe or socket, not a regular file; left out"
    "fifo_in_playlist|runs|fifo.ogg: is a pipe or socket, not a regular file; left out"
    "self_naming_playlist|runs|fan.m3u: names itself \(or is named by a playlist it names\); read once"
    "mutual_playlists|runs|a.m3u: names itself \(or is named by a playlist it names\); read once"
    "name_with_controls|runs|bad[\\]x0Aname[\\]x07[\\]x1B\[2J.ogg: no such file or folder; left out"
    "name_of_100000_bytes|runs|nnnnnnnnnn\.\.\. \(100004 bytes\): no such file or folder; left out"
    "count_beyond_an_int|runs|music/music.cfg: the file ends before entry 2 of 2147483647 is complete"
    "empty_path|ends|an empty name \(\"\"\) names no file && nothing playable was found in \"\" \(an empty name\)"
    "windowed_and_fullscreen_without_display|usage|--windowed and --fullscreen cannot both be given"
    "temporary_folder_unwritable|runs|"
    "utf16_playlist|runs|"
    "nan_volume|runs|Volume NaN refused"
    "open_picture_named_ogg|runs|picture.ogg can be played; the playlist stays as it was"
    "open_empty_ogg|runs|empty.ogg\": the file is empty && empty.ogg can be played; the playlist stays as it was"
    "open_uri_with_zero_byte|runs|OpenUri .* refused: it holds %00"
    "open_uri_cut_after_percent|runs|OpenUri .* refused: a \"%\" in it is not followed"
    "open_during_exit_roll|rolls|"
    "quit_while_minimised|rolls|"
    "signal_in_message_box|box-TERM|music/music.cfg could not be opened"
    "kill_in_message_box|box-KILL|music/music.cfg could not be opened"
    "signal_during_a_long_scan|closes|"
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
# (xdotool's search does not read the name SDL's message box gives itself; xwininfo does.)
box_up() { xwininfo -root -tree 2>/dev/null | grep -q '"Tamvisk": ()'; }
box_gone() { ! box_up; }
show_window_made() { [ -n "$(xdotool search --all --pid "$pid" --name '^Tamvisk$' 2>/dev/null)" ]; }

run_case() {
    local expect=$1 pattern=$2 runner=() closing=() program=$exe status dialog=()
    case_env=()
    case_user=""
    case_args=()
    case_close=""
    dir=$work/$name
    mkdir -p "$dir/tmp"
    cd "$dir"
    "setup_$name"
    if [ -n "$case_user" ]; then
        runner=(setpriv --reuid="$case_user" --regid=nogroup --clear-groups)
        program=$dir/tamvisk
        chmod 777 "$dir/tmp"
    fi
    # The descriptors are closed by a shell that then becomes the program.
    [ -z "$case_close" ] || closing=(sh -c "exec \"\$0\" \"\$@\" $case_close")
    [ "$expect" != usage ] || dialog=(--leave-dialog)
    start_show --output "$dir/err.txt" "${dialog[@]}" "${closing[@]}" env TMPDIR="$dir/tmp" SDL_AUDIODRIVER=dummy \
        "${case_env[@]}" "${runner[@]}" "$program" "${case_args[@]}"
    case $expect in
    runs | rolls)
        wait_for 120 shows_picture || fail "the show's picture never appeared"
        ! declare -F "act_$name" >/dev/null || "act_$name"
        [ -z "$pattern" ] || wait_for 60 said "$pattern" || fail "standard error does not say /$pattern/"
        if [ "$expect" = runs ]; then
            ended && fail "the program ended"
            kill -TERM "$pid"
            wait_for 60 ended || fail "no end after SIGTERM"
        fi
        ;;
    ends)
        [ -z "$pattern" ] || wait_for 120 said "$pattern" || fail "standard error does not say /$pattern/"
        wait_for 60 answer_box || fail "the program did not end after its message"
        ;;
    usage)
        wait_for 60 ended || fail "the program did not end"
        [ -z "$pattern" ] || said "$pattern" || fail "standard error does not say /$pattern/"
        ;;
    box-*)
        [ -z "$pattern" ] || wait_for 120 said "$pattern" || fail "standard error does not say /$pattern/"
        wait_for 60 box_up || fail "no message box"
        kill "-${expect#box-}" "$pid"
        wait_for 60 ended || fail "SIGTERM did not end it in its message box"
        wait_for 30 box_gone || fail "the message box stayed on screen after the program ended"
        ;;
    closes)
        wait_for 120 show_window_made || fail "the show's window was never made"
        kill -TERM "$pid"
        wait_for 60 ended || fail "SIGTERM did not end it while it started"
        if said "no music to play"; then fail "it told of music it had not finished looking for"; fi
        ;;
    esac
    status=0
    wait "$pid" || status=$?
    pid=""
    # The player's name goes with the program; the next case must not find it still taken (it
    # would take a name of its own, which these cases do not ask).
    wait_for 60 name_released || fail "the bus name stayed after the program ended: $(bus_names)"
    case $expect in runs | rolls | closes) want=0 ;; ends | box-TERM) want=1 ;; usage) want=2 ;; box-KILL) want=137 ;; esac
    [ "$status" = "$want" ] || fail "exit status $status, not $want"
    [ -z "$(ls -A "$dir/tmp")" ] || fail "left in its temporary folder: $(ls -A "$dir/tmp")"
    if grep -aqiE 'sanitizer|segmentation|core dumped|terminate called' "$dir/err.txt"; then fail "crashed"; fi
    # Names from a damaged playlist may hold escape sequences: none may reach the terminal.
    if LC_ALL=C grep -aq $'\x1b' "$dir/err.txt"; then fail "an escape character reached standard error"; fi
    echo "ok: $name: $expect, status $status; said:"
    sed -e 's/^/    /' "$dir/err.txt" | cut -c1-300 | LC_ALL=C tr -c '\n[:print:]' '?'
    cd "$work"
}

only=${TAMVISK_CASE:-}  # the cases whose names match this regular expression, while working on them
for entry in "${cases[@]}"; do
    IFS='|' read -r name expect pattern <<<"$entry"
    [ -z "$only" ] || [[ $name =~ ^($only)$ ]] || continue
    run_case "$expect" "$pattern"
done
