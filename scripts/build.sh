#!/usr/bin/env bash
# Installs what is missing, then configures and builds Tamvisk into build/: the targets named on
# the command line (scripts/show.sh asks for the program alone), or every target (program, tests,
# benchmarks) when none is named. Prints one line per stage; the compiler's output goes to
# build/logs/build.log, named if the build fails.
# Usage: scripts/build.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

mkdir -p build/logs
log=$(realpath build/logs/build.log)
targets=()
for t in "$@"; do targets+=(--target "$t"); done
what=${*:-every target}
echo "tamvisk: build: $what, with $(nproc) jobs (log: $log)"
start=$SECONDS
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build build -j"$(nproc)" "${targets[@]}"; } >"$log" 2>&1; then
  echo "tamvisk: build: failed; the errors are in $log:" >&2
  grep -E -m 20 'error|Error' "$log" >&2 || tail -n 20 "$log" >&2
  exit 1
fi
echo "tamvisk: build: done in $((SECONDS - start)) s"
