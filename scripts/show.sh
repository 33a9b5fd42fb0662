#!/usr/bin/env bash
# Installs, builds and starts the show with the bundled music, from the project root.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/tamvisk
