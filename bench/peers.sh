#!/usr/bin/env bash
# The show side by side with two other music visualisers from Debian, on the same track (the first
# bundled one, music/petal_drift.ogg) and the same 800 x 600 desktop (Xvfb + openbox, Mesa's
# llvmpipe): projectM's SDL program (projectm-sdl: a window of 800 x 600 with the package's own
# settings otherwise, fed the track through SDL's disk capture driver) and cava (the track fed
# through its FIFO input at real-time pace, its bars written raw to /dev/null: no terminal). For
# each, in turn and round after round: the share of one core over 20 s from /proc, and frames per
# second where frames are presented (counted at SDL_GL_SwapWindow by the preloaded frame counter,
# for the show and projectM alike). The two peers are installed here if missing: they are
# measured, never used by the show or its tests.
# Usage: bench/peers.sh ROUNDS   (EXE= another build of the show; COUNTER= of the frame counter)
set -euo pipefail
root=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
if [ -z "${TAMVISK_ON_DESKTOP:-}" ]; then
    for peer in projectMSDL:projectm-sdl cava:cava; do
        command -v "${peer%%:*}" >/dev/null ||
            DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${peer#*:}" >/dev/null
    done
    TAMVISK_ON_DESKTOP=1 exec "$root/scripts/with-desktop.sh" --size 800x600 bash "$(realpath "$0")" "$@"
fi
rounds=${1:-3}
exe=$(realpath "${EXE:-$root/build/tamvisk}")
counter=$(realpath "${COUNTER:-$root/build/libtamvisk_frame_counter.so}")
measured=20
cd "$root"
. tests/e2e/lib.sh

work=$(mktemp -d)
pid=""
feeder=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; [ -n "$feeder" ] && kill "$feeder" 2>/dev/null; rm -rf "$work"' EXIT
tick=$(getconf CLK_TCK)
track=music/$(sed -n 2p music/music.cfg | cut -d@ -f1)
oggdec -Q -R -b 2 -e 0 -o "$work/track.s16" "$track"   # 44100 Hz stereo, signed 16-bit
sox -t raw -r 44100 -c 2 -e signed -b 16 "$work/track.s16" -t raw -e floating-point -b 32 "$work/track.f32"

number() { local n; n=$(cat "$1" 2>/dev/null || echo 0); echo $((10#${n:-0})); }
process_cpu_ns() { awk -v t="$tick" '{ sub(/.*\) /, ""); printf "%.0f\n", ($12 + $13) * 1e9 / t }' "/proc/$pid/stat"; }
snapshot() { echo "$(date +%s%N) $(number "$work/frames.txt") $(process_cpu_ns)"; }
# Prints: share of a core (%), frames per second.
measure() {
    local a b
    a=$(snapshot)
    sleep "$measured"
    b=$(snapshot)
    echo "$a $b" | awk '{ dt = ($4 - $1) / 1e9; printf "%.2f %.2f\n", 100 * ($6 - $3) / 1e9 / dt, ($5 - $2) / dt }'
}
end_run() {
    kill -TERM "$pid" 2>/dev/null || true
    wait_for 30 eval '! kill -0 "$pid" 2>/dev/null' || kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    [ -n "$feeder" ] && { kill "$feeder" 2>/dev/null || true; wait "$feeder" 2>/dev/null || true; }
    feeder=""
}
in_main_scene() {
    import -window root "$work/shot.png" 2>/dev/null || return 1
    [ "$(/usr/bin/python3 tests/e2e/classify_frame.py "$work/shot.png" resources)" = main ]
}
frames_come() { [ "$(number "$work/frames.txt")" -gt 50 ]; }

mkdir -p "$work/home/.projectM"
sed -e 's/^Window Width .*/Window Width = 800/' -e 's/^Window Height .*/Window Height = 600/' \
    /usr/share/projectM/config.inp >"$work/home/.projectM/config.inp"
fps_setting=$(awk -F= '/^FPS/ { print $2 + 0 }' "$work/home/.projectM/config.inp")
mkfifo "$work/cava.fifo"
cat >"$work/cava.conf" <<CONF
[input]
method = fifo
source = $work/cava.fifo
sample_rate = 44100
[output]
method = raw
raw_target = /dev/null
CONF

echo "# program round share_of_a_core_pct frames_per_second   (projectM's own FPS setting: $fps_setting)"
for round in $(seq 1 "$rounds"); do
    rm -f "$work/frames.txt"
    SDL_AUDIODRIVER=dummy LD_PRELOAD="$counter" TAMVISK_FRAME_COUNTER="$work/frames.txt" "$exe" >/dev/null 2>&1 &
    pid=$!
    if accept_setup_dialog "$pid" >&2 && wait_for 300 in_main_scene; then
        sleep 2
        echo "tamvisk $round $(measure)"
    fi
    end_run

    rm -f "$work/frames.txt"
    HOME=$work/home XDG_RUNTIME_DIR=$work SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN="$work/track.f32" \
        SDL_DISKAUDIOFILE=/dev/null LD_PRELOAD="$counter" TAMVISK_FRAME_COUNTER="$work/frames.txt" \
        projectMSDL >"$work/projectm.txt" 2>&1 &
    pid=$!
    if wait_for 120 frames_come; then
        sleep 2
        echo "projectMSDL $round $(measure)"
        grep -m 2 -i -E 'audio|capture' "$work/projectm.txt" >&2 || true
    else
        echo "projectMSDL $round: no frames; it said: $(tail -n 5 "$work/projectm.txt" | tr '\n' ' ')" >&2
    fi
    end_run

    cava -p "$work/cava.conf" >/dev/null 2>"$work/cava.txt" &
    pid=$!
    # The track at real-time pace: a tenth of a second (4410 frames of 4 bytes) every 0.1 s.
    (/usr/bin/python3 -c '
import sys, time
data = open(sys.argv[1], "rb").read()
out = open(sys.argv[2], "wb", buffering=0)
step = 17640
start = time.monotonic()
for i in range(0, len(data), step):
    out.write(data[i:i + step])
    time.sleep(max(0, start + (i // step + 1) * 0.1 - time.monotonic()))
' "$work/track.s16" "$work/cava.fifo" 2>/dev/null) &
    feeder=$!
    sleep 3
    if kill -0 "$pid" 2>/dev/null; then
        echo "cava $round $(measure | awk '{ print $1, "nan" }')"
    else
        echo "cava $round: ended; it said: $(cat "$work/cava.txt")" >&2
    fi
    end_run
done
