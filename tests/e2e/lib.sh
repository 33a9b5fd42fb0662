# Shared by the end-to-end scripts (sourced, not run; scripts/capture.sh and scripts/bench.sh use
# its waiting and dialog helpers too).
#
# The preamble of an end-to-end script that drives the real program:
#
#   set -euo pipefail
#   . "$(dirname "$(realpath "$0")")/lib.sh"      # sets `root`, the project's folder
#   begin_e2e "$1" --size 800x600                  # `exe`, a private desktop, `work`, clean-up
#   start_show env SDL_AUDIODRIVER=dummy "$exe"    # runs it, accepts its setup dialog
#   wait_for 240 in_phase main || fail "the main scene never came"
#
# begin_e2e is on_private_desktop and make_work in one; a script that makes its desktops itself
# (several sizes, say) sets `exe` and calls make_work alone.
#
# What a script may set or define around these:
# - `fail MESSAGE` (defined here) says "FAIL: MESSAGE" on standard error, copies the screenshots
#   ($work/*.png) to the folder TAMVISK_KEEP_SHOTS names if it is set, then says what the
#   script's `on_failure` says (define it to keep more or print more), then the program's output
#   (the file `out`, $work/out.txt unless start_show was told otherwise), and exits with 1. A
#   script that wants another wording defines its own `fail`.
# - `on_clean_up`, if the script defines it, runs at exit once the program has been killed and
#   before the work folder is removed (release held keys, copy reports out).
# - `helpers`: process ids of background helpers (pointer sweeps, samplers); the clean-up kills
#   them.
# - `pid`: the running program, killed (-9) at exit unless it has been waited for and cleared.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# on_private_desktop [--session-bus] [OPTIONS...]: runs this script again, with the same `exe`,
# on a desktop of its own (scripts/with-desktop.sh with OPTIONS: --size WxH, --no-gl), unless it
# already runs on one. With --session-bus the desktop has a session bus of its own as well
# (dbus-run-session), as a user's desktop has: the program then says nothing of a missing bus.
# Nothing after it runs twice: the first run ends here with the second's status.
on_private_desktop() {
    local bus=()
    if [ "${1:-}" = --session-bus ]; then
        bus=(dbus-run-session --)
        shift
    fi
    if [ -z "${TAMVISK_ON_DESKTOP:-}" ]; then
        TAMVISK_ON_DESKTOP=1 exec ${bus[@]+"${bus[@]}"} "$root/scripts/with-desktop.sh" "$@" bash "$(realpath "$0")" "$exe"
    fi
}

# begin_e2e EXE [OPTIONS...]: `exe` (EXE's full path), then on_private_desktop OPTIONS and
# make_work.
begin_e2e() {
    exe=$(realpath "$1")
    shift
    on_private_desktop "$@"
    make_work
}

# frame_counter_library: `counter_library`, the frame counter to preload into the program
# (tests/e2e/support/frame_counter.c): the one TAMVISK_FRAME_COUNTER_LIBRARY names (ctest names
# it), else the one built beside `exe`. Exported, so that the run on a private desktop finds the
# same one; ends the script with FAIL if there is none.
frame_counter_library() {
    counter_library=${TAMVISK_FRAME_COUNTER_LIBRARY:-$(dirname "$exe")/libtamvisk_frame_counter.so}
    [ -f "$counter_library" ] || { echo "FAIL: no frame counter library at $counter_library" >&2; exit 1; }
    export TAMVISK_FRAME_COUNTER_LIBRARY=$counter_library
}

# make_work: a fresh work folder in `work`, removed at exit with everything the script started.
make_work() {
    work=$(mktemp -d)
    out=$work/out.txt
    pid=""
    helpers=()
    trap clean_up EXIT
}

clean_up() {
    local helper
    for helper in ${helpers[@]+"${helpers[@]}"}; do kill "$helper" 2>/dev/null || true; done
    [ -z "${pid:-}" ] || kill -9 "$pid" 2>/dev/null || true
    if declare -F on_clean_up >/dev/null; then on_clean_up || true; fi
    rm -rf "$work"
}

# (Defined only where the sourcing script has not defined its own before sourcing this file.)
declare -F fail >/dev/null || fail() {
    echo "FAIL: $*" >&2
    [ -z "${TAMVISK_KEEP_SHOTS:-}" ] || cp "$work"/*.png "$TAMVISK_KEEP_SHOTS"/ 2>/dev/null || true
    if declare -F on_failure >/dev/null; then on_failure >&2 || true; fi
    [ -f "${out:-}" ] && cat "$out" >&2
    exit 1
}

# start_show [--in FOLDER] [--output FILE] [--dialog-within SECONDS] [--leave-dialog] [COMMAND...]:
# runs COMMAND (default: the program, "$exe") in the background, in FOLDER (default: the current
# folder), its standard output and error going to FILE (default $work/out.txt; kept in `out`),
# and sets `pid`. COMMAND must end by exec'ing the program (env, setpriv, valgrind do), so that
# `pid` is the program's. Then, unless --leave-dialog, it accepts the setup dialog with Enter
# as a user would (a full-screen start; see accept_setup_dialog), waiting up to SECONDS (60) for
# the dialog to come, and fails the script if it cannot. The show's own window comes after
# that: wait for what the test needs (`wait_for 240 in_phase main`, say).
start_show() {
    local folder=. dialog_within=60 accept=1
    out=$work/out.txt
    while :; do
        case "${1:-}" in
            --in) folder=$2; shift 2 ;;
            --output) out=$2; shift 2 ;;
            --dialog-within) dialog_within=$2; shift 2 ;;
            --leave-dialog) accept=""; shift ;;
            *) break ;;
        esac
    done
    [ $# -gt 0 ] || set -- "$exe"
    (cd "$folder" && exec "$@") >"$out" 2>&1 &
    pid=$!
    [ -n "$accept" ] || return 0
    setup_dialog_up() { ended && fail "the program ended before its setup dialog came"; [ -n "$(setup_dialog_of "$pid")" ]; }
    wait_for "$dialog_within" setup_dialog_up || fail "no setup dialog in $dialog_within s"
    accept_setup_dialog "$pid" || fail "the setup dialog was not accepted"
}

# ended: the program started last has ended (or was never started).
ended() { ! kill -0 "$pid" 2>/dev/null; }

# expect_end SECONDS STATUS WHAT: the program must end within SECONDS with exit status STATUS;
# WHAT names the way out for a failure. Clears `pid`.
expect_end() {
    local seconds=$1 wanted=$2 what=$3 status=0
    wait_for "$seconds" ended || fail "$what: the program did not end within $seconds s"
    wait "$pid" || status=$?
    pid=""
    [ "$status" = "$wanted" ] || fail "$what: exit status $status, not $wanted"
}

# show_window_of PID: the X window of the program's show (titled "Tamvisk"), or nothing.
show_window_of() { xdotool search --all --pid "$1" --name '^Tamvisk$' 2>/dev/null | head -1 || true; }

# focus_show: the keyboard focus on the running program's show window, asked for as a user
# would (a click on it) when the window manager does not give it; fails after a minute and a half.
focus_show() {
    show_window_focused() {
        local show
        show=$(show_window_of "$pid")
        [ -n "$show" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$show" ]
    }
    wait_for 60 show_window_focused || { timeout 10 xdotool windowactivate --sync "$(show_window_of "$pid")" 2>/dev/null || true; }
    wait_for 30 show_window_focused || fail "the show's window does not have the keyboard focus"
}

# phase_shown PNG: what a screenshot shows of the show: intro, white, main, ... (classify_frame.py).
phase_shown() { /usr/bin/python3 "$root/tests/e2e/classify_frame.py" "$1" "$root/resources"; }

# in_phase PHASE...: a screenshot taken now (kept as $work/screen.png) shows one of PHASEs.
in_phase() {
    local seen wanted
    import -window root "$work/screen.png" 2>/dev/null || return 1
    seen=$(phase_shown "$work/screen.png")
    for wanted in "$@"; do [ "$seen" = "$wanted" ] && return 0; done
    return 1
}

# wait_for_window_manager: the desktop's window manager answers (full screen, minimise and
# activation work as on a desktop only then).
wait_for_window_manager() {
    wm_ready() { xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_ACTIVE_WINDOW; }
    wait_for 60 wm_ready || fail "no window manager on $DISPLAY"
}

# grey_desktop: a grey desktop background, so that the show's black window cannot be taken
# for it, nor the desktop coming back for the show.
grey_desktop() {
    convert -size 64x64 xc:gray50 "$work/grey.png"
    display -window root "$work/grey.png" >/dev/null 2>&1 || true
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds; fails after SECONDS.
wait_for() {
    local seconds=$1; shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}

# setup_dialog_of PID: the X window of the program's setup dialog, or nothing.
setup_dialog_of() { xdotool search --all --pid "$1" --name '^Tamvisk Setup$' 2>/dev/null | head -1 || true; }

# accept_setup_dialog PID: Enter, typed once as a user would the moment the program's setup
# dialog has the keyboard focus (typed into the focused window: `xdotool key --window` can lose
# the release when the dialog goes away on the press). Fails if the dialog never gets the focus,
# or is still there 30 s after the key.
accept_setup_dialog() {
    local pid=$1 dialog=""
    dialog_focused() {
        dialog=$(setup_dialog_of "$pid")
        [ -n "$dialog" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ]
    }
    dialog_gone() { [ -z "$(setup_dialog_of "$pid")" ]; }
    if ! wait_for 60 dialog_focused; then
        # A window manager may map a window without focusing it; ask for the focus as a user
        # would by clicking on it.
        [ -n "$dialog" ] && timeout 10 xdotool windowactivate --sync "$dialog" 2>/dev/null || true
        wait_for 30 dialog_focused || { echo "no focused setup dialog" >&2; return 1; }
    fi
    xdotool key Return
    wait_for 30 dialog_gone || { echo "the setup dialog ignored Enter typed as it took the focus" >&2; return 1; }
}

# show_stacks PID: every thread's stack of a program that does not end, on standard error (when
# gdb is there to read them).
show_stacks() {
    command -v gdb >/dev/null || return 0
    timeout 60 gdb -p "$1" -batch -ex 'thread apply all bt' 2>/dev/null | grep -E '^(Thread|#)' >&2 || true
}

# answer_box_then_end PID WANTED_STATUS OUTPUT_FILE: answers the program's message box (Enter,
# typed once it has the focus) and requires the program to end with WANTED_STATUS within 10 s
# of the answer, its libraries' exit handlers included. Sets `ended_after` to the seconds from
# the answer to the end; on failure says why on standard error, with the stacks of a program
# that hangs. The caller's `pid` is cleared once the program has been waited for.
answer_box_then_end() {
    local program=$1 wanted=$2 output=$3 answered status=0
    box_focused() { [ "$(xdotool getwindowfocus getwindowname 2>/dev/null)" = Tamvisk ]; }
    program_ended() { ! kill -0 "$program" 2>/dev/null; }
    wait_for 60 box_focused || { echo "no message box with the focus" >&2; return 1; }
    xdotool key Return
    answered=$(date +%s.%N)
    if ! wait_for 10 program_ended; then
        if box_focused; then
            echo "the message box is still up 10 s after Enter" >&2
        else
            echo "still running 10 s after its message box was answered; its threads:" >&2
            show_stacks "$program"
        fi
        return 1
    fi
    wait "$program" || status=$?
    pid=""
    ended_after=$(printf '%.2f' "$(echo "$(date +%s.%N) - $answered" | bc)")
    [ "$status" = "$wanted" ] || { echo "exit status $status, not $wanted" >&2; return 1; }
    if grep -q 'exit handlers did not finish' "$output"; then
        echo "the libraries' exit handlers had to be left behind" >&2
        return 1
    fi
}

# check_fatal_start LABEL WHAT: the program, started as $pid and writing to $work/out.txt, must
# take Enter in its setup dialog, say what `said_so` looks for (WHAT names it for a failure), and
# end with status 1 once its message box is answered. Counts the try in `failures` and keeps the
# slowest ending in `slowest`; a failed try's program is killed.
check_fatal_start() {
    local label=$1 what=$2 problem=""
    if ! accept_setup_dialog "$pid"; then
        problem="the setup dialog was not accepted"
    elif ! wait_for 120 said_so; then
        problem="no word of $what"
    elif ! answer_box_then_end "$pid" 1 "$work/out.txt"; then
        problem="see above"
    else
        echo "$label: status 1, ${ended_after} s after the box was answered"
        slowest=$(echo "if ($ended_after > $slowest) $ended_after else $slowest" | bc)
        return 0
    fi
    count_failed_try "$label" "$problem"
}

# count_failed_try LABEL PROBLEM: for scripts that try a thing many times and fail at the end
# if any try failed: counts the try in `failures`, says why with the program's output, and
# kills the program if it still runs.
count_failed_try() {
    failures=$((failures + 1))
    echo "$1: FAIL: $2" >&2
    cat "$out" >&2
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
    pid=""
}
