#!/usr/bin/env bash
# Installs, builds the program and starts the show with the bundled music, from the project root.
# Without a display (neither DISPLAY nor WAYLAND_DISPLAY) it runs the show on a virtual display
# instead and records it (scripts/capture.sh): screenshots of each phase and a short video.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh tamvisk
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "tamvisk: start: there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set);" \
       "running the show on a virtual display for a few minutes and recording it instead"
  exec bash scripts/capture.sh --exe build/tamvisk capture
fi
echo "tamvisk: start: the show with the bundled music (F1 for help, Esc to leave)"
exec ./build/tamvisk
