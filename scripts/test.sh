#!/usr/bin/env bash
# Installs, builds and runs every test. GL tests render with Mesa on a desktop of their own;
# the end-to-end tests start further desktops themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
../scripts/with-desktop.sh ctest --output-on-failure -j"$(nproc)"
# The audio layer's threads under ThreadSanitizer: a separate build of that one test.
cd ..
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMVISK_BENCH=OFF \
  -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target sound_test
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1" ./sound_test)
