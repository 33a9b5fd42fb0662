#!/usr/bin/env bash
# Reproduces bench/RESULTS.md: builds, then on desktops of their own runs
#   - the benchmarks (frames, compose only, start-up) in ROUNDS separate processes, each frame
#     figure a ratio against its floors measured in the same process, frame by frame interleaved;
#   - one full run of the real program (full screen on an 800 x 600 desktop: dialog, intro, main
#     scene, help sheet, exit roll to its end), for its peak resident memory;
#   - bench/real_show.sh: the real program in its main scene and minimised, CPU from /proc and
#     frames at the present, against a paced bare-layer floor program, ROUNDS rounds;
#   - a music library: the playlist's bytes per entry, and bench/first_sound.py, the start to the
#     first sound with a large library against one file, warm and cold, ROUNDS rounds;
# and prints the medians over the rounds. Usage: scripts/bench.sh [ROUNDS]   (default 3)
# BUILD=dir builds and runs in another build directory (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-3}
build=${BUILD:-build}
export BUILD=$build

if [ -z "${TAMVISK_ON_DESKTOP:-}" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j2 --target tamvisk tamvisk_bench tamvisk_bare_layer_show \
        tamvisk_frame_counter >/dev/null
    out=$(mktemp -d)
    for round in $(seq 1 "$rounds"); do
        TAMVISK_ON_DESKTOP=1 SDL_AUDIODRIVER=dummy scripts/with-desktop.sh --size 1024x768 \
            "$build"/tamvisk_bench --benchmark_filter='BM_Frame/|BM_ComposeOnly|BM_StartUp' \
            --benchmark_format=json --benchmark_out="$out/round$round.json" >/dev/null
        TAMVISK_ON_DESKTOP=1 scripts/with-desktop.sh --size 800x600 \
            bash scripts/bench.sh --full-run >"$out/run$round.txt"
    done
    /usr/bin/python3 - "$out" "$rounds" <<'PY'
import json, pathlib, statistics, sys
out, rounds = pathlib.Path(sys.argv[1]), int(sys.argv[2])
runs = {}
for r in range(1, rounds + 1):
    for b in json.loads((out / f"round{r}.json").read_text())["benchmarks"]:
        runs.setdefault(b["name"].split("/iterations")[0], []).append(b)
print(f"{rounds} rounds; medians over the rounds (each round: one process)")
steps = ["total_ms", "window_ms", "font_ms", "textures_ms", "rest_ms", "first_frame_ms",
         "mipmaps_ms", "floor_ms", "x_floor", "mipmaps_share"]
keys = ["frame_ms", "floor_a_ms", "floor_b_ms", "floor_n_ms", "floor_3_ms", "x_a", "x_b", "x_n",
        "x_3", "cpu_ms", "cpu_floor_a_ms", "cpu_x_a"] + steps + ["cpu_" + k for k in steps] + ["texture_MiB"]
texture_mib = None
for name, bs in runs.items():
    fields = [f"{k}={statistics.median(b[k] for b in bs):.3g}" for k in keys if k in bs[0]]
    print(f"{name}: " + " ".join(fields))
    if "texture_MiB" in bs[0]:
        texture_mib = statistics.median(b["texture_MiB"] for b in bs)
peaks = [float((out / f"run{r}.txt").read_text().split()[0]) for r in range(1, rounds + 1)]
peak = statistics.median(peaks)
print(f"full run peak RSS: {peak:.1f} MiB (rounds: {', '.join(f'{p:.1f}' for p in peaks)})")
if texture_mib:
    limit = 1.3 * texture_mib + 40
    print(f"GL-held textures {texture_mib:.1f} MiB; target 1.3 x textures + 40 MiB = {limit:.1f} MiB; "
          f"peak / (textures + 40) = {peak / (texture_mib + 40):.2f}, peak / textures = {peak / texture_mib:.2f}")
PY
    rm -rf "$out"
    # The real program as it runs, against its paced floor (one process each, per round).
    FLOOR="$build/tamvisk_bare_layer_show" COUNTER="$build/libtamvisk_frame_counter.so" \
        bash bench/real_show.sh "$rounds" "tamvisk=$build/tamvisk"
    # A music library: the playlist's bytes per entry, and the start to the first sound with a
    # folder of 20,000 files and an m3u of 100,000 entries against the same start with one file.
    "$build"/tamvisk_bench --benchmark_filter=BM_LibraryMemory 2>/dev/null | grep '^BM_'
    scripts/with-desktop.sh /usr/bin/python3 bench/first_sound.py "$rounds" \
        "tamvisk=$build/tamvisk" | sed -n '/rounds; medians/,$p'
    exit 0
fi

# --full-run: on the desktop, the real program from the dialog to the end of its exit roll;
# prints the peak resident memory in MiB.
source tests/e2e/lib.sh
SDL_AUDIODRIVER=dummy "$build"/tamvisk >/dev/null 2>&1 &
pid=$!
peak_kib=0
sample() {
    local v
    v=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
    [ -n "$v" ] && peak_kib=$v
    return 0
}
dialog_accepted() {
    local dialog
    dialog=$(xdotool search --name '^Tamvisk Setup$' 2>/dev/null | head -1 || true)
    [ -n "$dialog" ] || return 1
    timeout 10 xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$dialog" ] && xdotool key Return
    sleep 0.5
    ! xdotool search --name '^Tamvisk Setup$' >/dev/null 2>&1
}
show_window() { xdotool search --name '^Tamvisk$' 2>/dev/null | head -1; }
main_scene() {
    sample
    import -window root "$shots/shot.png" 2>/dev/null || return 1
    [ "$(/usr/bin/python3 tests/e2e/classify_frame.py "$shots/shot.png" resources)" = main ]
}
ended() { sample; ! kill -0 "$pid" 2>/dev/null; }
shots=$(mktemp -d)
trap 'kill -9 "$pid" 2>/dev/null || true; rm -rf "$shots"' EXIT
wait_for 120 dialog_accepted
wait_for 60 show_window >/dev/null
# The intro lasts 10.3 % of the first track (about 13 s); then the main scene a while, the help
# sheet, and the exit roll, which ends the program (Esc again only if it was missed).
wait_for 180 main_scene
for _ in $(seq 1 50); do sample; sleep 0.1; done
xdotool key F1
for _ in $(seq 1 30); do sample; sleep 0.1; done
xdotool key F1
for _ in $(seq 1 10); do sample; sleep 0.1; done
xdotool key Escape
until wait_for 180 ended; do xdotool key Escape; done
wait "$pid" || true
awk -v k="$peak_kib" 'BEGIN { printf "%.1f\n", k / 1024 }'
