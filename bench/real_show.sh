#!/usr/bin/env bash
# The real program measured as it runs: the executable started by its own main, full screen on an
# 800 x 600 desktop of its own (Xvfb + openbox), with the bundled music on SDL's dummy audio
# driver. Frames are counted at the present and the CPU spent inside frames is measured by
# tests/e2e/support/frame_counter.c (preloaded); the process's whole CPU comes from /proc. Each
# round runs every variant once, in turn, then the floor: a program of its own that presents one
# bare full-screen layer a frame, paced the same way (bench/floor/bare_layer_show.cpp), so every
# ratio is taken within one round on the same machine.
# For each run of the show, after the intro: 20 s of the main scene (frames per second, process
# CPU per frame, CPU inside the frames per frame, share of a core), then the panel's minimise
# button and 10 s minimised (share of a core, frames presented); peak and current resident
# memory at the end of the main-scene span.
# Usage: bench/real_show.sh ROUNDS [NAME=EXECUTABLE ...]   (default: after=build/tamvisk)
# FLOOR= and COUNTER= name other builds of the floor and of the frame counter (default build/).
set -euo pipefail
root=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
if [ -z "${TAMVISK_ON_DESKTOP:-}" ]; then
    TAMVISK_ON_DESKTOP=1 exec "$root/scripts/with-desktop.sh" --size 800x600 bash "$(realpath "$0")" "$@"
fi
rounds=${1:-3}
shift || true
variants=("$@")
[ ${#variants[@]} -gt 0 ] || variants=("after=$root/build/tamvisk")
floor=$(realpath "${FLOOR:-$root/build/tamvisk_bare_layer_show}")
counter=$(realpath "${COUNTER:-$root/build/libtamvisk_frame_counter.so}")
measured=${MEASURED_SECONDS:-20}
minimised_seconds=10
cd "$root"  # the bundled music/
. tests/e2e/lib.sh

work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
tick=$(getconf CLK_TCK)

number() { local n; n=$(cat "$1" 2>/dev/null || echo 0); echo $((10#${n:-0})); }
# Process CPU of all threads so far, in nanoseconds (utime + stime of /proc/PID/stat).
process_cpu_ns() { awk -v t="$tick" '{ sub(/.*\) /, ""); printf "%.0f\n", ($12 + $13) * 1e9 / t }' "/proc/$pid/stat"; }
now_ns() { date +%s%N; }
status_kib() { awk -v k="$1:" '$1 == k { print $2 }' "/proc/$pid/status"; }
# Snapshot: wall ns, frames, CPU inside frames ns, process CPU ns.
snapshot() { echo "$(now_ns) $(number "$work/frames.txt") $(number "$work/frame_cpu.txt") $(process_cpu_ns)"; }
in_main_scene() {
    import -window root "$work/shot.png" 2>/dev/null || return 1
    [ "$(/usr/bin/python3 tests/e2e/classify_frame.py "$work/shot.png" resources)" = main ]
}
window_of() { xdotool search --all --pid "$pid" --name "$1" 2>/dev/null | head -1 || true; }
unmapped() { local id; id=$(window_of '^Tamvisk$'); [ -n "$id" ] && xwininfo -id "$id" | grep -q 'Map State: IsUnMapped'; }
started() { [ "$(number "$work/frames.txt")" -gt 100 ]; }
end_run() {
    kill -TERM "$pid" 2>/dev/null || true
    wait_for 60 eval '! kill -0 "$pid" 2>/dev/null' || kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
}
launch() {
    rm -f "$work/frames.txt" "$work/frame_cpu.txt"
    xdotool mousemove 400 300
    SDL_AUDIODRIVER=dummy LD_PRELOAD="$counter" TAMVISK_FRAME_COUNTER="$work/frames.txt" \
        TAMVISK_FRAME_CPU="$work/frame_cpu.txt" "$1" >"$work/out.txt" 2>&1 &
    pid=$!
}
# Prints: fps, process CPU ms per frame, CPU ms inside frames per frame, share of a core (%).
measure() {
    local a b
    a=$(snapshot)
    sleep "$1"
    b=$(snapshot)
    echo "$a $b" | awk '{ dt = ($5 - $1) / 1e9; df = $6 - $2; dcpu = $8 - $4; dframe = $7 - $3;
        if (df > 0) printf "%.2f %.3f %.3f %.2f\n", df / dt, dcpu / df / 1e6, dframe / df / 1e6, 100 * dcpu / 1e9 / dt;
        else printf "0 0 0 %.2f\n", 100 * dcpu / 1e9 / dt }'
}

echo "# kind name round fps cpu_ms_per_frame in_frame_ms_per_frame share_pct minimised_share_pct minimised_frames hwm_mib rss_mib"
for round in $(seq 1 "$rounds"); do
    for variant in "${variants[@]}"; do
        name=${variant%%=*}
        launch "$(realpath "${variant#*=}")"
        accept_setup_dialog "$pid" >&2 || { echo "$name: no setup dialog" >&2; end_run; continue; }
        wait_for 300 in_main_scene || { echo "$name: no main scene" >&2; end_run; continue; }
        sleep 2
        xdotool mousemove 401 300  # the panel stays for 2000 frames from here, longer than measured
        main=$(measure "$measured")
        hwm=$(status_kib VmHWM)
        rss=$(status_kib VmRSS)
        xdotool mousemove 5 580
        sleep 0.5
        xdotool click 1
        if wait_for 30 unmapped; then
            sleep 2
            before=$(number "$work/frames.txt")
            minimised=$(measure "$minimised_seconds" | awk '{ print $4 }')
            minimised_frames=$(($(number "$work/frames.txt") - before))
        else
            minimised="nan"
            minimised_frames="nan"
        fi
        end_run
        echo "show $name $round $main $minimised $minimised_frames $((hwm / 1024)) $((rss / 1024))"
    done
    launch "$floor"
    wait_for 120 started || { echo "floor: no frames" >&2; end_run; continue; }
    sleep 2
    main=$(measure "$measured")
    hwm=$(status_kib VmHWM)
    rss=$(status_kib VmRSS)
    end_run
    echo "floor floor $round $main nan nan $((hwm / 1024)) $((rss / 1024))"
done
