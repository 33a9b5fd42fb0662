#!/usr/bin/env bash
# Installs every Debian package Tamvisk needs to build, run and test; only what is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake pkg-config git
  # program and platform layer
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libjpeg62-turbo-dev
  libsdl2-dev libsdl2-ttf-dev libfreetype-dev libfontconfig-dev
  libsndfile1-dev libfftw3-dev
  fonts-dejavu-core fonts-dejavu-extra
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xdotool wmctrl x11-utils imagemagick sox psmisc
  # artwork and music generators
  python3-pil python3-numpy vorbis-tools lame
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
