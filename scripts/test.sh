#!/usr/bin/env bash
# Installs, builds and runs every test stage, each even when an earlier one failed, and ends with
# one summary of the stages and their times; the exit status is 1 when any stage failed.
# Usage: scripts/test.sh [--quick]
#   --quick  the loop for every change: the build, the unit and GL tests, one short life of the
#            real program (a few minutes after a first build). Before a merge, run it whole.
# Stages:
#   build      scripts/build.sh (installs what is missing, builds build/)
#   ctest      every unit, GL and end-to-end test of build/, side by side, each end-to-end test
#              on a desktop of its own
#   memcheck   one short life of build/tamvisk under valgrind: no block lost by our own code
#   tsan       the sound layer's test under ThreadSanitizer (build-tsan/: the sound library alone)
#   asan-build the unit tests and the program with AddressSanitizer + UndefinedBehaviorSanitizer
#   asan-tests the unit and GL tests of build-asan/ on a desktop
#   asan-life  one short life of the sanitized program (tests/e2e/short_life_e2e.sh)
#   fuzz-build the libFuzzer targets with clang (build-fuzz/)
#   fuzz-*     each fuzz target for about a minute from its seed corpus in fuzz/corpus/
#   windows    scripts/build-windows.sh (the libraries from their cache outside the clone once
#              built), then tamvisk.exe under Wine on a desktop of its own (tests/e2e/windows_e2e.sh)
# After the build, four lanes run side by side, each a row of stages one after the other: the
# tests of build/ (mostly the real time the show takes); the AddressSanitizer build and its
# tests; ThreadSanitizer's, memcheck's life and fuzzing; the Windows build and its life under Wine. The builds of the other lanes run at a lower priority, so the
# shows on screen get the processor first. Each stage's output goes to build/logs/stages/ and
# is printed whole when the stage ends.
# Any sanitizer report fails its stage. Leaks inside system libraries are suppressed by
# tests/lsan_system_libraries.supp (each with the library named); nothing of ours is.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
fuzz_seconds=${TAMVISK_FUZZ_SECONDS:-60}
quick=""
case "${1:-}" in
    --quick) quick=1 ;;
    "") ;;
    *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

stage_logs=$root/build/logs/stages
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
mkdir -p "$stage_logs"

# stage NAME COMMAND...: runs one stage, its output in build/logs/stages/NAME.log, printed whole
# (one stage at a time) when it ends; notes its result and time.
stage() {
    local name=$1 start=$SECONDS status=0 line
    shift
    "$@" >"$stage_logs/$name.log" 2>&1 </dev/null || status=$?
    local took=$((SECONDS - start))
    if [ "$status" = 0 ]; then
        line=$(printf '  ok      %-13s %4d s' "$name" "$took")
    else
        line=$(printf '  FAILED  %-13s %4d s  (status %d)' "$name" "$took" "$status")
    fi
    echo "$line" >"$results/$name"
    {
        flock 9
        echo "== $name ($took s)"
        cat "$stage_logs/$name.log"
    } 9>"$results/.print"
}

# lane STAGE...: runs the stages named (each a function stage_NAME) one after the other.
lane() {
    local name
    for name in "$@"; do stage "$name" "stage_$name"; done
}

# logged LOG COMMAND...: the command's output goes to LOG; its last lines are shown if it fails.
logged() {
    local log=$1 status=0
    shift
    mkdir -p "$(dirname "$log")"
    "$@" >"$log" 2>&1 || status=$?
    if [ "$status" != 0 ]; then
        echo "failed: $* (the end of $log follows)" >&2
        tail -n 40 "$log" >&2
    fi
    return "$status"
}

# background: a build or a check that may wait for the processor while the shows draw.
background() { nice -n 10 "$@"; }

sanitizer_env=(
    ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:verify_asan_link_order=0
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    LSAN_OPTIONS=suppressions=$root/tests/lsan_system_libraries.supp:print_suppressions=0
)
# Mesa unloads its software driver when the display closes, before the leak check at exit; what
# the driver still holds then shows up as leaks of no known module, which no suppression can name.
# Preloaded, it stays loaded, and its own leaks are suppressed by name.
mesa_driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1)
gl_sanitizer_env=("${sanitizer_env[@]}" ${mesa_driver:+LD_PRELOAD=$mesa_driver})
# The sanitized builds: -O1, as the sanitizers' documentation advises for a fair speed, and line
# tables only, which is all a report's stack needs.
sanitizer_build_type=(-DCMAKE_BUILD_TYPE=None -DTAMVISK_BENCH=OFF)
sanitizer_opt="-O1 -g1"

# ---- the normal build and its tests ---------------------------------------------------------
stage_build() { bash scripts/build.sh; }

# Side by side: every end-to-end test has a desktop, folders and buses of its own. Most of
# their time is waiting for the show, so one more runs at once than there are processors; ctest
# keeps the sum of their PROCESSORS (one each, two for the sound servers' pair) within it.
ctest_slots=$((jobs + 1))
stage_ctest() {
    (cd build && ../scripts/with-desktop.sh ctest --output-on-failure --no-tests=error -j"$ctest_slots")
}
# The quick loop's tests: many wait on sound in real time, so one more runs than there are
# processors, beside the short life.
stage_unit() {
    (cd build && ../scripts/with-desktop.sh ctest --output-on-failure --no-tests=error -j"$ctest_slots" -LE e2e)
}
stage_life() { bash tests/e2e/short_life_e2e.sh build/tamvisk; }
# Under valgrind every frame takes seconds anyway, and the script waits for each step.
stage_memcheck() { background bash tests/e2e/memcheck_life.sh build/tamvisk; }

# ---- ThreadSanitizer on the sound layer -----------------------------------------------------
stage_tsan() {
    logged build-tsan/configure.log cmake -S . -B build-tsan "${sanitizer_build_type[@]}" \
        -DCMAKE_C_FLAGS="-fsanitize=thread $sanitizer_opt" -DCMAKE_CXX_FLAGS="-fsanitize=thread $sanitizer_opt" \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread &&
        logged build-tsan/build.log background cmake --build build-tsan -j"$jobs" --target sound_test &&
        (cd build-tsan && TSAN_OPTIONS="halt_on_error=1" ./sound_test)
}

# ---- AddressSanitizer + UndefinedBehaviorSanitizer ------------------------------------------
asan_flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer $sanitizer_opt"
# What asan-tests and asan-life run: the unit and GL tests and the program, nothing else.
asan_targets=(--target tamvisk)
for test_source in tests/*_test.cpp; do asan_targets+=(--target "$(basename "$test_source" .cpp)"); done
stage_asan-build() {
    logged build-asan/configure.log cmake -S . -B build-asan "${sanitizer_build_type[@]}" \
        -DCMAKE_C_FLAGS="$asan_flags" -DCMAKE_CXX_FLAGS="$asan_flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" &&
        logged build-asan/build.log background cmake --build build-asan -j"$jobs" "${asan_targets[@]}"
}

# The end-to-end scripts drive the real program for minutes each; under the sanitizers the
# program lives one short life instead (asan-life), so they are left out here.
stage_asan-tests() {
    (cd build-asan && env "${gl_sanitizer_env[@]}" ../scripts/with-desktop.sh \
        ctest --output-on-failure --no-tests=error -j"$jobs" -LE e2e)
}
stage_asan-life() { env "${gl_sanitizer_env[@]}" bash tests/e2e/short_life_e2e.sh build-asan/tamvisk; }

# ---- fuzzing --------------------------------------------------------------------------------
# needs TOOL WHY: fails the stage with one line when TOOL is not on PATH.
needs() {
    command -v "$1" >/dev/null && return 0
    echo "no $1: $2 (scripts/install-deps.sh installs it)" >&2
    return 1
}

stage_fuzz-build() {
    needs clang++ "the fuzz targets need clang's libFuzzer" || return 1
    logged build-fuzz/configure.log cmake -S . -B build-fuzz "${sanitizer_build_type[@]}" -DTAMVISK_TESTS=OFF \
        -DCMAKE_C_FLAGS="$sanitizer_opt" -DCMAKE_CXX_FLAGS="$sanitizer_opt" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ &&
        logged build-fuzz/build.log background cmake --build build-fuzz -j"$jobs" --target playlist_fuzz sound_fuzz
}

# run_fuzz TARGET TIMEOUT: fuzzes from the seeds in fuzz/corpus/TARGET/ into a scratch corpus.
# A crash, leak, timeout or out-of-memory input is copied into fuzz/corpus/TARGET/ to be kept
# as a regression case once the fault is fixed.
run_fuzz() {
    local target=$1 per_input=$2 scratch status=0
    [ -x "build-fuzz/fuzz/$target" ] || { echo "build-fuzz/fuzz/$target was not built" >&2; return 1; }
    needs llvm-symbolizer "a report without it names no function, only libraries and offsets" || return 1
    scratch=$(mktemp -d)
    mkdir "$scratch/corpus" "$scratch/found" "$scratch/tmp"
    TMPDIR="$scratch/tmp" env "${sanitizer_env[@]}" timeout $((fuzz_seconds * 3 + 120)) \
        "build-fuzz/fuzz/$target" -max_total_time="$fuzz_seconds" -timeout="$per_input" \
        -rss_limit_mb=2048 -artifact_prefix="$scratch/found/" -print_final_stats=1 \
        "$scratch/corpus" "fuzz/corpus/$target" >"$scratch/log.txt" 2>&1 || status=$?
    grep -E '^stat::number_of_executed_units|^Done' "$scratch/log.txt" || true
    if [ "$status" != 0 ]; then
        grep -v '^#' "$scratch/log.txt" | tail -n 60 >&2
        local found
        for found in "$scratch"/found/*; do
            [ -e "$found" ] || continue
            cp "$found" "fuzz/corpus/$target/"
            echo "kept fuzz/corpus/$target/$(basename "$found"): fix the fault, then commit it" >&2
        done
    fi
    rm -rf "$scratch"
    return "$status"
}
stage_fuzz-playlist() { run_fuzz playlist_fuzz 5; }
stage_fuzz-sound() { run_fuzz sound_fuzz 10; }

# ---- the Windows build under Wine ----------------------------------------------------------
stage_windows() {
    background bash scripts/build-windows.sh &&
        bash tests/e2e/windows_e2e.sh dist/windows/tamvisk.exe
}

# ---- the run --------------------------------------------------------------------------------
start=$SECONDS
lane build
if [ -n "$quick" ]; then
    lane unit &
    lane life &
    wait
    order=(build unit life)
else
    lane ctest &
    lane asan-build asan-tests asan-life &
    lane tsan memcheck fuzz-build fuzz-playlist fuzz-sound &
    lane windows &
    wait
    order=(build ctest asan-build asan-tests asan-life tsan memcheck fuzz-build fuzz-playlist fuzz-sound windows)
fi

echo
echo "test stages ($((SECONDS - start)) s in all):"
failed=()
passed=0
for name in "${order[@]}"; do
    if [ -f "$results/$name" ]; then cat "$results/$name"; else echo "  FAILED  $name (no result)"; fi
    if grep -q '^  ok' "$results/$name" 2>/dev/null; then passed=$((passed + 1)); else failed+=("$name"); fi
done
[ ${#failed[@]} -eq 0 ] || echo "failed stages: ${failed[*]}"
echo "stages: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
