# Shared by the end-to-end scripts (sourced, not run).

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
    failures=$((failures + 1))
    echo "$label: FAIL: $problem" >&2
    cat "$work/out.txt" >&2
    [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null || true
    pid=""
}
