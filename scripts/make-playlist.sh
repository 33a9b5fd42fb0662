#!/usr/bin/env bash
# Writes music/music.cfg for the audio files of a folder, so that the show plays them: links each
# file into music/ (or copies it, with --copy) and titles it from its tags or its file name.
# A previous music.cfg is kept as music.cfg.bak. See scripts/make_playlist.py for the details.
# Usage: scripts/make-playlist.sh [--copy] FOLDER
set -euo pipefail
command -v ffprobe >/dev/null ||
  { echo "tamvisk: make-playlist: ffprobe is missing: install Debian's ffmpeg (scripts/install-deps.sh)" >&2; exit 1; }
exec /usr/bin/python3 "$(dirname "$(realpath "$0")")/make_playlist.py" "$@"
