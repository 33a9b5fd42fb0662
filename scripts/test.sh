#!/usr/bin/env bash
# Installs, builds and runs every test. GL tests render with Mesa on a desktop of their own;
# the end-to-end tests start further desktops themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
../scripts/with-desktop.sh ctest --output-on-failure -j"$(nproc)"
