#!/usr/bin/env bash
# End to end: Esc typed the moment the show's window has the keyboard focus, during the intro,
# ends the program with status 0. The key comes as the window system hands the new window the
# focus, before SDL has taken it for its own window, so the key carries no window. Five starts;
# every one must end. The track is made here, five minutes long, so that the intro (its first
# 10.3 %) lasts half a minute.
# Usage: tests/e2e/esc_at_focus_e2e.sh path/to/tamvisk
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --size 800x600

mkdir "$work/music"
sox -n -r 8000 -c 1 -b 16 "$work/music/long_tone.wav" synth 300 sine 220 vol 0.1
printf '1\nlong_tone.wav@Long Tone@\n' >"$work/music/music.cfg"
cd "$work"

show_focused() {
    local show
    show=$(xdotool search --all --pid "$pid" --onlyvisible --name '^Tamvisk$' 2>/dev/null | head -1 || true)
    [ -n "$show" ] && [ "$(xdotool getwindowfocus 2>/dev/null)" = "$show" ]
}

tries=5
failures=0
for try in $(seq 1 "$tries"); do
    start_show --leave-dialog env SDL_AUDIODRIVER=dummy "$exe"
    problem=""
    if ! accept_setup_dialog "$pid"; then
        problem="the setup dialog was not accepted"
    else
        # No pause between seeing the focus and typing: the key must not be lost however early.
        end=$((SECONDS + 120))
        until show_focused || ended || [ "$SECONDS" -ge "$end" ]; do :; done
        if ! show_focused; then
            problem="the show's window never had the focus"
        else
            xdotool key Escape
            typed=$(date +%s.%N)
            if ! wait_for 20 ended; then
                show_stacks "$pid"
                problem="still running 20 s after Esc typed as the show's window took the focus"
            else
                status=0
                wait "$pid" || status=$?
                pid=""
                seconds=$(echo "$(date +%s.%N) - $typed" | bc)
                if [ "$status" != 0 ]; then
                    problem="exit status $status, not 0"
                elif grep -q 'exit handlers did not finish' "$work/out.txt"; then
                    problem="the libraries' exit handlers had to be left behind"
                else
                    printf 'try %d: Esc at the focus ended the show, status 0, %.2f s after the key\n' "$try" "$seconds"
                fi
            fi
        fi
    fi
    [ -z "$problem" ] || count_failed_try "try $try" "$problem"
done
echo "$tries tries, $failures failed"
[ "$failures" = 0 ]
