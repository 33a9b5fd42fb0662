#!/usr/bin/env bash
# End to end: the Windows build (tamvisk.exe) under Debian's Wine, on an 800 x 600 desktop of its
# own, in a Wine prefix of its own, its sound through Wine's PulseAudio driver into a private
# PulseAudio server's null sink, recorded from the sink's monitor (parec). In turn:
#   - the setup dialog as Wine's user32 draws it from our template: the banner bitmap in it;
#     Enter; the intro, then the main scene seen; the first bundled track heard (the recording
#     is a passage of it, not of the second track) and never silent for long;
#   - keys: C silences it and X brings it back (pause), V and X the same (stop), B plays the
#     second track and Z the first again; F1 shows help over the dimmed scene, Space closes it;
#     Esc starts the exit roll, which ends the program with status 0;
#   - full screen (the FullScreen box as it comes) and windowed (the box unchecked): a frameless
#     window over the whole screen or a decorated one, the main scene in it, Esc, the exit roll
#     and status 0, and the screen's size and depth afterwards as they were before;
#   - a Japanese file name on the command line (--windowed, so no dialog) plays, and its
#     Japanese title and a Cyrillic one are drawn in the marquee's slot;
#   - started in a folder without music, the message box saying so, and status 1;
#   - the installer beside the program, run with /S: the program, its music and its Start-menu
#     entry installed, the program started in its folder plays; the uninstaller removes them.
# Every step waits for what it needs with a generous deadline; nothing is taken on a fixed sleep.
# Screenshots are kept in the folder TAMVISK_KEEP_SHOTS names, if set.
# Usage: tests/e2e/windows_e2e.sh path/to/tamvisk.exe
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
. "$root/tests/e2e/support/sound_servers.sh"
begin_e2e "$1" --size 800x600
wait_for_window_manager

sound_checks() { /usr/bin/python3 "$root/tests/e2e/sound_checks.py" "$@"; }
panel_checks() { /usr/bin/python3 "$root/tests/e2e/panel_checks.py" "$@"; }
say() { echo "windows: $*"; }
failed_rows=()  # rows that failed without stopping the rows after them
keep_shots() { [ -z "${TAMVISK_KEEP_SHOTS:-}" ] || cp "$work"/*.png "$work"/*.raw "$TAMVISK_KEEP_SHOTS"/ 2>/dev/null || true; }

# ---- Wine and the sound server -------------------------------------------------------------
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine64" ] || fail "no wine64 (scripts/build-windows.sh installs it)"
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine makes the command line's bytes Unicode by the locale's character set: in an empty
# environment (no LANG, as on a fresh machine) a Cyrillic or Japanese name lost its high bits.
export LC_ALL=C.UTF-8
start_pulseaudio "$work/pulse" || fail "the PulseAudio server did not start"
export $(sound_env "$work/pulse")
recorder=""
on_clean_up() {
    [ -z "$recorder" ] || kill "$recorder" 2>/dev/null || true
    WINEPREFIX=$work/wine "$(dirname "$wine64")/wineserver" -k 2>/dev/null || true
    stop_sound_server "$work/pulse" 2>/dev/null || true
    keep_shots
}
# A prefix of its own, made before the clock of any step starts (the first start of Wine in a
# prefix builds it: half a minute or more on a busy machine).
"$wine64" wineboot -i >"$work/wineboot.txt" 2>&1 || true
"$(dirname "$wine64")/wineserver" -w
# The show's face, Verdana, linked to a CJK face in the registry's font links, where Windows
# keeps the fallbacks of its faces. Under Wine, wglUseFontOutlinesW then takes the glyphs
# Verdana lacks from the linked face. A new prefix links none to it (without this the Japanese
# title is drawn as missing-glyph boxes) and has no CJK face of Windows' own: the link names the
# one Debian's fonts-wqy-microhei installs (scripts/build-windows.sh).
"$wine64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v Verdana \
    /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >>"$work/wineboot.txt" 2>&1 ||
    fail "the font link could not be written into Wine's registry"
"$(dirname "$wine64")/wineserver" -w
say "$("$wine64" --version) in a prefix of its own"

# record FILE: the sink's monitor from now on, as 32-bit float stereo at 44100 Hz.
record() {
    parec -d out.monitor --format=float32le --rate=44100 --channels=2 --raw --latency-msec=20 >"$1" 2>>"$work/parec.txt" &
    recorder=$!
}
size() { stat -c %s "$1" 2>/dev/null || echo 0; }
second=$((44100 * 8))
# level REC: the peak of the last half second recorded in REC.
level() {
    /usr/bin/python3 - "$1" <<'PY'
import sys
import numpy
data = numpy.fromfile(sys.argv[1], dtype="<f4")
tail = data[len(data) // 2 * 2:][:0] if len(data) < 44100 else data[-44100:]
print(f"{float(numpy.abs(tail).max()) if len(tail) else 0.0:.4f}")
PY
}
loud() { /usr/bin/python3 -c 'import sys; sys.exit(not float(sys.argv[1]) > 0.05)' "$(level "$1")"; }
quiet() { /usr/bin/python3 -c 'import sys; sys.exit(not float(sys.argv[1]) < 0.001)' "$(level "$1")"; }
grown_by() { [ "$(size "$1")" -ge $(($2 + $3)) ]; }  # grown_by FILE FROM BYTES

# ---- The show's windows, found by their titles (Wine names them as the program does) --------
window_named() { xdotool search --all --onlyvisible --name "$1" 2>/dev/null | head -1 || true; }
running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }
show_focused() {
    running
    local show
    show=$(window_named '^Tamvisk$')
    [ -n "$show" ] || return 1
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$show" ] && return 0
    timeout 10 xdotool windowactivate "$show" 2>/dev/null || true
    return 1
}
shot() { import -window root "$work/$1.png" 2>/dev/null; }

# The reference passages: the first two bundled tracks, decoded as the program plays them.
track() { awk -F@ -v n="$(($1 + 2))" 'NR == n { print $1 }' "$root/music/music.cfg"; }
ffmpeg -v error -i "$root/music/$(track 0)" -ac 2 -ar 44100 -c:a pcm_s16le "$work/first.wav"
ffmpeg -v error -i "$root/music/$(track 1)" -ac 2 -ar 44100 -c:a pcm_s16le "$work/second.wav"
# is_track REC FROM FIRST SECOND: what REC heard from byte FROM on (its silences taken out: on a
# starved machine Wine's output runs dry now and then) is passages of FIRST, not of SECOND.
is_track() { panel_checks audio-through-dropouts "$1" $(($2 / 8)) "$3" "$4"; }

# ---- One life with the bundled music -------------------------------------------------------
mkdir -p "$work/show"
cp -r "$root/music" "$work/show/"
record "$work/sound.raw"
start_show --in "$work/show" --leave-dialog "$wine64" "$exe"
dialog_up() { running; [ -n "$(window_named '^Tamvisk Setup$')" ]; }
wait_for 180 dialog_up || fail "no setup dialog"
# The dialog is drawn once it is mapped; its banner must be there, pixel for pixel.
banner_shown() {
    shot dialog
    /usr/bin/python3 - "$work/dialog.png" "$root/resources/103-banner.bmp" <<'PY'
import sys
import numpy
from PIL import Image
screen = numpy.asarray(Image.open(sys.argv[1]).convert("RGB"), dtype=numpy.int16)
banner = numpy.asarray(Image.open(sys.argv[2]).convert("RGB"), dtype=numpy.int16)
h, w = banner.shape[:2]
# Where the banner's first row could start: its first pixels match exactly.
rows, cols = numpy.nonzero((screen[:, :-w + 1 or None] == banner[0, 0]).all(axis=2))
for y, x in zip(rows, cols):
    if y + h <= screen.shape[0] and numpy.abs(screen[y:y + h, x:x + w] - banner).mean() < 2:
        print(f"banner at {x},{y}")
        sys.exit(0)
sys.exit(1)
PY
}
wait_for 60 banner_shown >"$work/banner.txt" || fail "the setup dialog shows no banner"
say "setup dialog drawn by Wine: $(cat "$work/banner.txt")"
dialog=$(window_named '^Tamvisk Setup$')
dialog_focused() { running; [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] || { xdotool windowactivate "$dialog" 2>/dev/null; false; }; }
wait_for 60 dialog_focused || fail "the setup dialog never had the keyboard focus"
xdotool key Return
dialog_gone() { running; [ -z "$(window_named '^Tamvisk Setup$')" ]; }
wait_for 60 dialog_gone || fail "the setup dialog ignored Enter"

intro_seen() { running; in_phase intro && cp "$work/screen.png" "$work/intro.png"; }
wait_for 180 intro_seen || fail "the intro never came"
say "intro seen"
main_seen() { running; in_phase main && cp "$work/screen.png" "$work/main.png"; }
wait_for 300 main_seen || fail "the main scene never came"
say "main scene seen"

heard=$(sound_checks sounding "$work/sound.raw" 0) || fail "nothing heard: $heard"
# Ten seconds of the main scene: the first track, loud enough, no dropout of a tenth of a second.
from=$(size "$work/sound.raw")
wait_for 120 grown_by "$work/sound.raw" "$from" $((11 * second)) || fail "the recording stopped growing"
r=$(is_track "$work/sound.raw" "$from" "$work/first.wav" "$work/second.wav") || fail "not the first track: $r"
say "first track heard: $r"
# Its level, and its dropouts: those depend on the whole machine's load as much as on the
# program, so they are said, and fail the test only with TAMVISK_SOUND_STRICT=1.
gaps=$(/usr/bin/python3 - "$work/sound.raw" "$from" <<'PY'
import sys
import numpy
frames = numpy.fromfile(sys.argv[1], dtype="<f4")[int(sys.argv[2]) // 4:][:10 * 44100 * 2].reshape(-1, 2)
rms = float(numpy.sqrt((frames ** 2).mean()))
quiet = numpy.abs(frames).max(axis=1) < 0.001
edges = numpy.flatnonzero(numpy.diff(numpy.concatenate(([0], quiet.astype(int), [0]))))
runs = (edges[1::2] - edges[0::2]) / 44.1
runs = runs[runs >= 5]
print(f"{len(frames) / 44100:.1f} s, RMS {rms:.3f}, {len(runs)} silences of 5 ms or more"
      + (f" (longest {runs.max():.0f} ms, {runs.sum():.0f} ms in all)" if len(runs) else ""))
sys.exit(2 if rms < 0.02 else 1 if len(runs) else 0)
PY
) || case $? in
    1) [ -z "${TAMVISK_SOUND_STRICT:-}" ] || fail "the music has dropouts: $gaps" ;;
    *) fail "the music is too quiet: $gaps" ;;
esac
say "main scene's sound: $gaps"

# ---- Keys -----------------------------------------------------------------------------------
wait_for 60 show_focused || fail "the show's window never had the keyboard focus"
key_then() {  # key_then KEY CHECK WHAT: types KEY, then waits for CHECK on the recording
    running
    xdotool key "$1"
    wait_for 30 "$2" "$work/sound.raw" || fail "$3"
}
key_then c quiet "C did not pause the music"
key_then x loud "X did not resume after C"
key_then v quiet "V did not stop the music"
key_then x loud "X did not play again after V"
say "C, V and X heard to act"
xdotool key b
from=$(size "$work/sound.raw")
wait_for 60 grown_by "$work/sound.raw" "$from" $((11 * second)) || fail "the recording stopped growing"
# A second on, past the change itself.
r=$(is_track "$work/sound.raw" $((from + second)) "$work/second.wav" "$work/first.wav") || fail "B did not play the second track: $r"
say "B: $r"
xdotool key z
from=$(size "$work/sound.raw")
wait_for 60 grown_by "$work/sound.raw" "$from" $((11 * second)) || fail "the recording stopped growing"
r=$(is_track "$work/sound.raw" $((from + second)) "$work/first.wav" "$work/second.wav") || fail "Z did not play the first track again: $r"
say "Z: $r"

main_again() { running; in_phase main && cp "$work/screen.png" "$work/main.png"; }
wait_for 60 main_again || fail "the main scene is not on screen before F1"
xdotool key F1
help_seen() { running; shot help && panel_checks help "$work/main.png" "$work/help.png" "$root/resources"; }
wait_for 60 help_seen >"$work/help.txt" || fail "F1 showed no help sheet: $(cat "$work/help.txt")"
say "help seen: $(tail -1 "$work/help.txt")"
xdotool key space
wait_for 60 main_again || fail "Space did not close help"

xdotool key Escape
# The roll scrolls its lettering over the scene, then ends the program by itself.
roll_seen() { running; shot roll && [ "$(phase_shown "$work/roll.png")" != black ]; }
wait_for 60 roll_seen || fail "nothing on screen after Esc"
expect_end 300 0 "the exit roll"
say "the program ended by itself with status 0 after Esc (its exit roll)"
kill "$recorder" 2>/dev/null || true
recorder=""

# ---- Full screen and windowed: the screen's mode as it was after the exit ------------------
# The FullScreen box, checked (the dialog's default) or unchecked (Tab to it, Space): the show
# fills the screen without a frame, having asked for 800 x 600 at 32 bits per pixel with
# ChangeDisplaySettingsA, or opens in a decorated window. Either way it runs to its main scene,
# Esc ends it through its exit roll with status 0, and whatever Wine did to the virtual display
# the screen's size and depth are back as they were before the start.
screen_mode() { xdpyinfo 2>/dev/null | awk '/dimensions:/ && !size { size = $2 } /depth of root window:/ && !depth { depth = $5 } END { if (size) print size " at depth " depth }'; }
# show_geometry -> "x y width height frame-top" of the show's client area on screen.
show_geometry() {
    local show top
    show=$(window_named '^Tamvisk$')
    [ -n "$show" ] || return 1
    top=$(xprop -id "$show" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d , | awk '{ print $3 }')
    xwininfo -id "$show" 2>/dev/null | awk -v top="${top:-0}" '/Absolute upper-left X/ { x = $4 }
        /Absolute upper-left Y/ { y = $4 } / Width:/ { w = $2 } / Height:/ { h = $2 }
        END { if (w) print x, y, w, h, top; else exit 1 }'
}
full_screen_window() { running; [ "$(show_geometry)" = "0 0 800 600 0" ]; }
# (On the 800 x 600 screen the window manager fits the framed window in, its client area smaller.)
decorated_window() { running; local g; g=($(show_geometry)) || return 1; [ "${g[4]}" -gt 0 ]; }
# show_shot NAME: what the screen shows of the show's client area, kept as NAME.png.
show_shot() {
    running
    local g
    g=($(show_geometry)) || return 1
    import -window root -crop "${g[2]}x${g[3]}+${g[0]}+${g[1]}" +repage "$work/$1.png" 2>/dev/null
}
shown() { show_shot "$2" && [ "$(phase_shown "$work/$2.png")" = "$1" ]; }  # shown PHASE NAME
not_black() { show_shot "$1" && [ "$(phase_shown "$work/$1.png")" != black ]; }  # not_black NAME
mode_before=$(screen_mode)
[ -n "$mode_before" ] || fail "xdpyinfo tells nothing of the screen"
# choice  keys in the dialog before Enter  the window it makes
screen_choices=(
    "full-screen  -          full_screen_window"
    "windowed     Tab,space  decorated_window"
)
for row in "${screen_choices[@]}"; do
    read -r choice keys window_check <<<"$row"
    start_show --in "$work/show" --leave-dialog "$wine64" "$exe"
    wait_for 180 dialog_up || fail "$choice: no setup dialog"
    dialog=$(window_named '^Tamvisk Setup$')
    wait_for 60 dialog_focused || fail "$choice: the setup dialog never had the keyboard focus"
    [ "$keys" = - ] || xdotool key ${keys//,/ }
    xdotool key Return
    wait_for 60 dialog_gone || fail "$choice: the setup dialog ignored Enter"
    wait_for 180 "$window_check" || fail "$choice: not the window the FullScreen box asks for: $(show_geometry || true) (x y width height frame-top)"
    say "$choice: the show's window at $(show_geometry) (x y width height frame-top), the screen $(screen_mode)"
    wait_for 300 shown main "$choice-main" || fail "$choice: the main scene never came"
    say "$choice: main scene seen"
    wait_for 60 show_focused || fail "$choice: the show's window never had the keyboard focus"
    xdotool key Escape
    # The roll scrolls its lettering over the scene, then ends the program by itself.
    wait_for 60 not_black "$choice-roll" || fail "$choice: nothing of the show on screen after Esc"
    expect_end 300 0 "$choice: the exit roll"
    mode_back() { [ "$(screen_mode)" = "$mode_before" ]; }
    wait_for 60 mode_back || fail "$choice: the screen was left at $(screen_mode), not $mode_before"
    say "$choice: the program ended with status 0 after Esc; the screen is back at $mode_before"
done

# ---- File names and titles in other scripts ------------------------------------------------
# Two files named on the command line, in Cyrillic and in Japanese; without tags, their names
# are their titles in the marquee. The Cyrillic one first: B then brings the Japanese one, and
# what is seen of either title does not depend on how long the other took to be seen.
mkdir -p "$work/world/music"
first=$(track 0) second_track=$(track 1)
japanese="夜の飛行.${first##*.}" cyrillic="Ночной полёт.${second_track##*.}"
# The bundled files are tagged: copies without their tags take their names as titles.
ffmpeg -v error -i "$root/music/$first" -map_metadata -1 -c copy "$work/world/music/$japanese"
ffmpeg -v error -i "$root/music/$second_track" -map_metadata -1 -c copy -id3v2_version 0 -write_xing 0 "$work/world/music/$cyrillic"
record "$work/world.raw"
# Full screen (the dialog's default), so that the screen shows the whole picture with its panel.
start_show --in "$work/world" --leave-dialog "$wine64" "$exe" "music\\$cyrillic" "music\\$japanese"
wait_for 180 dialog_up || fail "no setup dialog with the files named"
dialog=$(window_named '^Tamvisk Setup$')
wait_for 60 dialog_focused || fail "the setup dialog never had the keyboard focus"
xdotool key Return
wait_for 60 dialog_gone || fail "the setup dialog ignored Enter"
world_main() { running; in_phase main; }
wait_for 300 world_main || fail "the main scene never came with the files named in Cyrillic and Japanese"

# The marquee's slot (columns 192-364, rows 580-592), its letters light blue-grey (204, 204,
# 230): rows holding horizontal strokes (runs of 4 lit pixels or more, 10 pixels in all), which
# characters have at many heights and missing-glyph boxes at their top edge alone.
stroke_rows() {
    /usr/bin/python3 - "$1" <<'PY'
import sys
import numpy as np
from PIL import Image
slot = np.asarray(Image.open(sys.argv[1]).convert("RGB"), dtype=int)[580:593, 192:365]
lit = np.abs(slot - (204, 204, 230)).max(axis=2) <= 3
rows = 0
for row in lit:
    edges = np.flatnonzero(np.diff(np.concatenate(([0], row.astype(int), [0]))))
    runs = edges[1::2] - edges[0::2]
    rows += int(runs[runs >= 4].sum() >= 10)
print(rows)
PY
}
# title_drawn NAME ROWS: a screenshot (kept as NAME.png) whose slot has ROWS rows of strokes.
# The pointer moves first, as a user's does to read the title: the panel slides away after a
# while without one, and back when the pointer moves.
title_drawn() {
    running
    xdotool mousemove $((400 + SECONDS % 2 * 10)) 300 2>/dev/null || true
    shot "$1" && [ "$(stroke_rows "$work/$1.png")" -ge "$2" ]
}
wait_for 300 title_drawn cyrillic 3 || fail "the Cyrillic title is not drawn in the marquee"
say "the Cyrillic title is drawn in the marquee"
wait_for 60 show_focused || fail "the show's window never had the keyboard focus"
xdotool key b
from=$(size "$work/world.raw")
wait_for 60 grown_by "$work/world.raw" "$from" $((11 * second)) || fail "the recording stopped growing"
r=$(is_track "$work/world.raw" $((from + second)) "$work/first.wav" "$work/second.wav") || fail "$japanese did not play: $r"
say "$japanese, named on the command line, plays: $r"
# What is seen of its title is said, and the rows after it run on either way: a title drawn
# as missing-glyph boxes fails the test at its end. Drawn whole in the slot, 夜の飛行 has 3 or 4
# rows of strokes (measured here on Wine's screens); its boxes have their top edge alone.
if wait_for 200 title_drawn japanese 3; then
    say "the Japanese title is drawn in the marquee"
else
    failed_rows+=("the Japanese title is not drawn in the marquee (japanese.png: $(stroke_rows "$work/japanese.png") rows of strokes, 3 wanted)")
    say "FAILED: ${failed_rows[-1]}"
fi
kill -9 "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
pid=""
kill "$recorder" 2>/dev/null || true
recorder=""

# ---- No music: the message box, status 1 ---------------------------------------------------
mkdir -p "$work/empty"
start_show --in "$work/empty" --leave-dialog "$wine64" "$exe" --windowed
box_up() { running; [ -n "$(window_named '^Tamvisk$')" ] && shot box; }
wait_for 180 box_up || fail "no message box without music"
box=$(window_named '^Tamvisk$')
timeout 10 xdotool windowactivate --sync "$box" 2>/dev/null || true
xdotool key Return
expect_end 60 1 "the no-music box"
say "no music: a message box, then status 1"
# ---- The installer and the uninstaller, silent ----------------------------------------------
setup=$(ls "$(dirname "$exe")"/tamvisk-*-win64-setup.exe 2>/dev/null | head -1 || true)
if [ -z "$setup" ]; then
    say "no installer beside $exe: not tried"
else
    "$wine64" "$setup" /S >"$work/setup.txt" 2>&1 || fail "the installer failed: $(cat "$work/setup.txt")"
    installed="$WINEPREFIX/drive_c/Program Files/Tamvisk"
    menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tamvisk"
    for f in "$installed/tamvisk.exe" "$installed/music/music.cfg" "$installed/Uninstall.exe" "$menu/Tamvisk.lnk"; do
        [ -f "$f" ] || fail "the installer left no ${f#"$WINEPREFIX"/}"
    done
    say "installed: $(cd "$installed" && find . -type f | sort | tr '\n' ' ')"
    # Started in its folder, as the Start-menu entry starts it: the bundled music plays.
    record "$work/installed.raw"
    start_show --in "$installed" --leave-dialog "$wine64" "$installed/tamvisk.exe" --windowed
    wait_for 300 grown_by "$work/installed.raw" 0 $((20 * second)) || fail "the recording stopped growing"
    heard=$(sound_checks sounding "$work/installed.raw" 0) || fail "the installed program plays nothing: $heard"
    say "the installed program plays its bundled music"
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    kill "$recorder" 2>/dev/null || true
    recorder=""
    "$wine64" "$installed/Uninstall.exe" /S >"$work/uninstall.txt" 2>&1 || fail "the uninstaller failed"
    # It runs on from a copy of itself, so its end is seen in what it leaves.
    all_gone() { [ ! -e "$installed" ] && [ ! -e "$menu" ]; }
    wait_for 120 all_gone || fail "the uninstaller left: $(find "$installed" "$menu" 2>/dev/null | head)"
    say "the uninstaller removed the program, its music and its Start-menu entry"
fi
[ ${#failed_rows[@]} -eq 0 ] || fail "$(printf '%s; ' "${failed_rows[@]}")"
echo "ok: the Windows build under Wine"
