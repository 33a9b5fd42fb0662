#!/usr/bin/env bash
# Builds Tamvisk for 64-bit Windows on this Debian machine: installs what is missing (the MinGW-w64
# cross compiler with posix threads, Wine, NSIS), cross-builds the libraries Debian does not ship
# for Windows (scripts/windows-libraries.sh, cached by version outside the clone), then
# configures and builds build-windows/ with cmake/mingw-w64-x86_64.cmake, copies the program
# to dist/windows/tamvisk.exe and packs, with CPack, the portable archive
# dist/windows/tamvisk-<version>-win64.zip and the installer tamvisk-<version>-win64-setup.exe. Prints one line per stage; the compiler's output goes to
# build-windows/logs/build.log, named if the build fails.
# Usage: scripts/build-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
start=$SECONDS

# What the libraries' builds need, scripts/windows-libraries.sh installs itself.
packages=(
  # the cross compiler and its binutils (windres among them)
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  cmake pkg-config make
  # running and packaging the program
  wine64 nsis zip
  # the CJK face the Windows test links the show's face to
  fonts-wqy-microhei
)
bash scripts/install-packages.sh "${packages[@]}"

prefixes=$(nice -n 10 bash scripts/windows-libraries.sh | tail -n 1)

build=$root/build-windows
mkdir -p "$build/logs"
# CMake keeps what it found of the libraries (their folders) in its cache: when the libraries
# are others (a new version, or the cache moved), it must look again.
if [ "$(cat "$build/libraries.txt" 2>/dev/null)" != "$prefixes" ]; then
  rm -f "$build/CMakeCache.txt"
  echo "$prefixes" >"$build/libraries.txt"
fi
log=$build/logs/build.log
echo "tamvisk: windows build: build-windows/, with $(nproc) jobs (log: $log)"
took=$SECONDS
if ! { cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
         -DTAMVISK_WINDOWS_LIBRARIES="$prefixes" -DCMAKE_BUILD_TYPE=Release &&
       nice -n 10 cmake --build "$build" -j"$(nproc)"; } >"$log" 2>&1; then
  echo "tamvisk: windows build: failed; the errors are in $log:" >&2
  grep -E -m 20 'error|Error|undefined reference' "$log" >&2 || tail -n 20 "$log" >&2
  exit 1
fi
mkdir -p dist/windows
cp "$build/tamvisk.exe" dist/windows/tamvisk.exe
echo "tamvisk: windows build: dist/windows/tamvisk.exe in $((SECONDS - took)) s"

took=$SECONDS
packages_log=$build/logs/package.log
if ! (cd "$build" && cpack -G "ZIP;NSIS" -B "$root/dist/windows/cpack") >"$packages_log" 2>&1; then
  echo "tamvisk: windows build: packing failed; the end of $packages_log:" >&2
  tail -n 20 "$packages_log" >&2
  exit 1
fi
mv "$root"/dist/windows/cpack/tamvisk-*-win64.zip "$root"/dist/windows/cpack/tamvisk-*-win64-setup.exe dist/windows/
rm -rf dist/windows/cpack
echo "tamvisk: windows build: $(cd dist/windows && echo tamvisk-*-win64.zip tamvisk-*-setup.exe) in $((SECONDS - took)) s (all: $((SECONDS - start)) s)"
