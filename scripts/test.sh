#!/usr/bin/env bash
# Installs, builds and runs every test stage, each even when an earlier one failed, and ends with
# one summary of the stages and their times; the exit status is 1 when any stage failed.
# Stages:
#   build      scripts/build.sh (installs what is missing, builds build/)
#   ctest      every unit, GL and end-to-end test of build/, on a desktop of its own
#   memcheck   one short life of build/tamvisk under valgrind: no block lost by our own code
#   tsan       the audio layer's threads under ThreadSanitizer (build-tsan/, sound_test only)
#   asan-build the tests and the program with AddressSanitizer + UndefinedBehaviorSanitizer
#   asan-tests the unit and GL tests of build-asan/ on a desktop
#   asan-life  one short life of the sanitized program (tests/e2e/short_life_e2e.sh)
#   fuzz-build the libFuzzer targets with clang (build-fuzz/)
#   fuzz-*     each fuzz target for about a minute from its seed corpus in fuzz/corpus/
# Any sanitizer report fails its stage. Leaks inside system libraries are suppressed by
# tests/lsan_system_libraries.supp (each with the library named); nothing of ours is.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
fuzz_seconds=${TAMVISK_FUZZ_SECONDS:-60}

summary=()
failed=()
# stage NAME COMMAND...: runs one stage, notes its result and time.
stage() {
    local name=$1 start=$SECONDS status=0
    shift
    echo "== $name"
    "$@" || status=$?
    local took=$((SECONDS - start))
    if [ "$status" = 0 ]; then
        summary+=("$(printf '  ok      %-12s %4d s' "$name" "$took")")
    else
        summary+=("$(printf '  FAILED  %-12s %4d s  (status %d)' "$name" "$took" "$status")")
        failed+=("$name")
    fi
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

# ---- the normal build and its tests ---------------------------------------------------------
stage build bash scripts/build.sh

run_ctest() {
    (cd build && ../scripts/with-desktop.sh ctest --output-on-failure --no-tests=error -j"$jobs")
}
stage ctest run_ctest
stage memcheck bash tests/e2e/memcheck_life.sh build/tamvisk

# ---- ThreadSanitizer on the audio layer -----------------------------------------------------
run_tsan() {
    logged build-tsan/configure.log cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAMVISK_BENCH=OFF -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread &&
        logged build-tsan/build.log cmake --build build-tsan -j"$jobs" --target sound_test &&
        (cd build-tsan && TSAN_OPTIONS="halt_on_error=1" ./sound_test)
}
stage tsan run_tsan

# ---- AddressSanitizer + UndefinedBehaviorSanitizer ------------------------------------------
asan_flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
build_asan() {
    logged build-asan/configure.log cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAMVISK_BENCH=OFF -DCMAKE_C_FLAGS="$asan_flags" -DCMAKE_CXX_FLAGS="$asan_flags" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" &&
        logged build-asan/build.log cmake --build build-asan -j"$jobs"
}
stage asan-build build_asan

# The end-to-end scripts drive the real program for minutes each; under the sanitizers the
# program lives one short life instead (asan-life), so they are left out here.
run_asan_tests() {
    (cd build-asan && env "${gl_sanitizer_env[@]}" ../scripts/with-desktop.sh \
        ctest --output-on-failure --no-tests=error -j"$jobs" -LE e2e)
}
stage asan-tests run_asan_tests
stage asan-life env "${gl_sanitizer_env[@]}" bash tests/e2e/short_life_e2e.sh build-asan/tamvisk

# ---- fuzzing --------------------------------------------------------------------------------
# needs TOOL WHY: fails the stage with one line when TOOL is not on PATH.
needs() {
    command -v "$1" >/dev/null && return 0
    echo "no $1: $2 (scripts/install-deps.sh installs it)" >&2
    return 1
}

build_fuzz() {
    needs clang++ "the fuzz targets need clang's libFuzzer" || return 1
    logged build-fuzz/configure.log cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAMVISK_TESTS=OFF -DTAMVISK_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ &&
        logged build-fuzz/build.log cmake --build build-fuzz -j"$jobs" --target playlist_fuzz sound_fuzz
}
stage fuzz-build build_fuzz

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
stage fuzz-playlist run_fuzz playlist_fuzz 5
stage fuzz-sound run_fuzz sound_fuzz 10

echo
echo "test stages:"
printf '%s\n' "${summary[@]}"
[ ${#failed[@]} -eq 0 ] || echo "failed stages: ${failed[*]}"
echo "stages: $((${#summary[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
