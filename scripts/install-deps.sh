#!/usr/bin/env bash
# Installs every Debian package Tamvisk needs to build, run, record and test; only what is missing.
# Prints one line; apt's own output goes to build/logs/packages.log, named if anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake pkg-config git
  # program and platform layer
  libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri libjpeg62-turbo-dev
  libsdl2-dev libsdl2-ttf-dev libfreetype-dev libfontconfig-dev
  libsndfile1-dev libfftw3-dev libtag1-dev libsystemd-dev libpulse-dev
  fonts-dejavu-core fonts-dejavu-extra
  # rendering a track to a video with no display: EGL on Mesa's surfaceless platform (libEGL is
  # the GL vendor-neutral dispatch, libegl-mesa0 Mesa's EGL with the surfaceless platform), and
  # FFmpeg's libraries for H.264 and AAC in MP4
  libegl-dev libegl-mesa0 libavcodec-dev libavformat-dev libswscale-dev libavutil-dev
  # the fallback face for Chinese, Japanese and Korean titles (also covers Cyrillic and Greek):
  # WenQuanYi Micro Hei, the smallest Debian font that does (5 MB installed)
  fonts-wqy-microhei
  # title bars for the show's windows on a Wayland desktop
  libdecor-0-plugin-1-cairo
  # the show on a virtual display, recorded (no display at hand), and the tests
  xvfb xauth openbox xdotool wmctrl x11-utils imagemagick sox ffmpeg
  # a Wayland desktop for the tests, nested in the virtual display
  weston
  libgtest-dev libgmock-dev libbenchmark-dev
  bc gdb psmisc valgrind
  # dropping files on the window as a file manager does (XDND), and the installed program: its
  # validators, its man page and its Debian package (dpkg-shlibdeps, and `file`, which CPack's
  # package maker asks which files are programs; python3-debian reads its machine-readable
  # copyright file)
  python3-xlib desktop-file-utils appstream man-db dpkg-dev file python3-debian
  # the desktop's media controls on a private session bus, driven by real clients
  dbus dbus-daemon libglib2.0-bin playerctl python3-dbusmock
  # keeping the cores busy while the end-to-end tests run, to show they hold under load
  stress-ng
  # the sound servers of Linux desktops, started by the sound tests with a null sink recorded
  # from its monitor (parec, pactl), PipeWire's on a private session bus
  pulseaudio pipewire pipewire-pulse wireplumber pulseaudio-utils
  # fuzzing: clang with its libFuzzer and sanitizer runtimes, and llvm-symbolizer (package llvm),
  # which names the functions in a sanitizer's report
  clang libclang-rt-14-dev llvm
  # artwork and music generators, playlist maker
  python3-pil python3-numpy vorbis-tools lame
)

bash scripts/install-packages.sh "${packages[@]}"
