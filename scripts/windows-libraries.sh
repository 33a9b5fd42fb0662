#!/usr/bin/env bash
# Cross-builds for MinGW-w64 the libraries that Debian does not ship for Windows, from Debian's own
# source packages of the versions the Linux build uses (the version installed, else the one apt
# would install), as static libraries.
# The cache lives outside the clone, so that a fresh clone (CI, the README's test command) finds
# the libraries an earlier build made: $TAMVISK_WINDOWS_CACHE, else
# ${XDG_CACHE_HOME:-~/.cache}/tamvisk/windows-libraries. Each library goes into a folder of its
# own there, named by its source package, its version and a digest of its recipe and compiler;
# the file LIBRARY in it, written when the build has succeeded, says it is complete (and how
# long the first build took), so a second run builds nothing.
# The sources come through `apt-get source` from the deb-src twins of the system's Debian entries,
# in an apt directory of this script's own (apt/ in the cache), never the system's.
# Prints one line per library; each build's output goes to logs/ in the cache.
# The last line on standard output is the list of install prefixes, separated by ";", for the
# toolchain file's TAMVISK_WINDOWS_LIBRARIES.
# Usage: scripts/windows-libraries.sh      (run by scripts/build-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cache=${TAMVISK_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tamvisk/windows-libraries}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triplet=x86_64-w64-mingw32
jobs=$(nproc)
mkdir -p "$cache/logs"

# What the library builds use: the cross compiler and its binutils, Debian's MinGW zlib (for
# TagLib), the build tools, dpkg-source and xz for unpacking, and the UTF-8 headers Debian's
# TagLib is built with.
bash scripts/install-packages.sh gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
  binutils-mingw-w64-x86-64 libz-mingw-w64-dev cmake pkg-config make libtool dpkg-dev xz-utils \
  libutfcpp-dev >&2

# name  the Linux package whose source version is built  licence (for the Windows package's notes);
# a library comes after those it needs
libraries=(
  "libjpeg-turbo libjpeg62-turbo-dev IJG-and-BSD-3-Clause"
  "taglib        libtag1-dev         LGPL-2.1-only-or-MPL-1.1"
  "libsdl2       libsdl2-dev         Zlib"
  "libogg        libogg-dev          BSD-3-Clause"
  "libvorbis     libvorbis-dev       BSD-3-Clause"
  "flac          libflac-dev         BSD-3-Clause"
  "opus          libopus-dev         BSD-3-Clause"
  "mpg123        libmpg123-dev       LGPL-2.1-or-later"
  "lame          libmp3lame0         LGPL-2.0-or-later"
  "libsndfile    libsndfile1-dev     LGPL-2.1-or-later"
  "fftw3         libfftw3-dev        GPL-2.0-or-later"
)

say() { echo "tamvisk: windows libraries: $*" >&2; }

# One run at a time in a cache: a second one (another clone's, say) would remove the sources
# of a library the first is building, or its folder while the first links against it.
exec 9>"$cache/lock"
if ! flock -n 9; then
  say "another build is using $cache; waiting for it to finish"
  flock 9
fi

# The source version of the Linux build's package: what is installed, else apt's candidate.
source_version() {
  local package=$1 version source
  version=$(dpkg-query -W -f='${db:Status-Status} ${source:Version}' "$package" 2>/dev/null |
            awk '$1 == "installed" {print $2}')
  if [ -z "$version" ]; then
    source=$(apt-cache show --no-all-versions "$package" | awk -F': ' '/^Source:/ {print $2}')
    if [[ $source == *"("*")"* ]]; then
      version=${source#*(}; version=${version%)*}
    else
      version=$(apt-cache show --no-all-versions "$package" | awk -F': ' '/^Version:/ {print $2}')
    fi
  fi
  [ -n "$version" ] || { say "no version of $package is installed or known to apt"; exit 1; }
  echo "$version"
}

# Our own apt directory: deb-src entries made from the system's Debian entries, lists of our own.
apt_dir=$cache/apt
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
             -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
             -o "APT::Sandbox::User=root")
apt_ready=""
prepare_apt() {
  [ -n "$apt_ready" ] && return
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : >"$apt_dir/sources.list"
  : >"$apt_dir/parts/debian-sources.sources"
  # deb822 entries: each stanza of Debian's archive, its type turned into deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
      "$f" >>"$apt_dir/parts/debian-sources.sources"
  done
  # One-line entries.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -n -E 's/^deb (.*debian.*)$/deb-src \1/p' "$f" >>"$apt_dir/sources.list"
  done
  if ! apt-get "${apt_options[@]}" update >"$cache/logs/apt-update.log" 2>&1; then
    say "reading the source lists failed; the end of $cache/logs/apt-update.log:"
    tail -n 15 "$cache/logs/apt-update.log" >&2
    exit 1
  fi
  apt_ready=1
}

# Unpacks source package $1 version $2 (Debian's patches applied) into $work/src.
fetch_source() {
  local name=$1 version=$2
  prepare_apt
  rm -rf "$work/download"
  mkdir -p "$work/download"
  if ! (cd "$work/download" && apt-get "${apt_options[@]}" source "$name=$version") >>"$log" 2>&1; then
    unpack_without_upstream_signature || return 1
  fi
  local dir
  dir=$(find "$work/download" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$dir" ] || { echo "no source folder unpacked" >>"$log"; return 1; }
  mv "$dir" "$work/src"
}

# Some mirrors lack the upstream tarball's signature (.asc) that a source package lists; apt then
# unpacks nothing, although it has fetched every other file and checked each against the signed
# source index. With only the signature missing, the package is unpacked without it.
unpack_without_upstream_signature() {
  local dsc file
  dsc=$(find "$work/download" -maxdepth 1 -name '*.dsc' | head -n 1)
  [ -n "$dsc" ] || return 1
  for file in $(awk '/^Files:/ {on = 1; next} /^[^ ]/ {on = 0} on {print $3}' "$dsc"); do
    [[ $file == *.asc ]] && continue
    [ -f "$work/download/$file" ] || { echo "$file was not fetched" >&2; return 1; }
  done
  echo "unpacking without the upstream signature, which the mirror lacks" >&2
  sed -i '/\.asc$/d' "$dsc"
  (cd "$work/download" && dpkg-source --no-check -x "$(basename "$dsc")") >&2
}

# Options shared by the libraries built with CMake and with configure.
cmake_configure() {
  cmake -S "$work/src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DTAMVISK_WINDOWS_LIBRARIES="$prefixes" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@"
}
# Builds the named targets (all when none) and installs.
cmake_build() {
  local targets=() t
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$work/build" -j"$jobs" "${targets[@]}" && cmake --install "$work/build"
}
# Configures with the same posix-threads compilers as the toolchain file; the recipe makes.
autotools_configure() {
  local includes="" libs="" p
  for p in ${prefixes//;/ }; do includes+=" -I$p/include"; libs+=" -L$p/lib"; done
  (cd "$work/src" &&
   CC=$triplet-gcc-posix CXX=$triplet-g++-posix AR=$triplet-gcc-ar-posix \
   RANLIB=$triplet-gcc-ranlib-posix \
   CPPFLAGS="$includes" LDFLAGS="$libs" CFLAGS="-O2" \
   PKG_CONFIG_LIBDIR="$(pkg_config_dirs)" PKG_CONFIG_PATH="" \
   ./configure --host=$triplet --prefix="$prefix" --libdir="$prefix/lib" \
     --enable-static --disable-shared "$@")
}
run_make() {
  make -C "$work/src" -j"$jobs" "$@"
}
pkg_config_dirs() {
  local dirs=/usr/$triplet/lib/pkgconfig p
  for p in ${prefixes//;/ }; do dirs+=":$p/lib/pkgconfig"; done
  echo "$dirs"
}

# The recipes. Each builds $work/src into $prefix; $prefixes lists the libraries built before it.
build_libjpeg_turbo() {
  # The version-62 interface, as Linux's libjpeg62-turbo. No SIMD: it would need NASM, and the
  # program decodes its sixteen pictures once.
  # Its own install-folder rules take a relative library folder from the working directory.
  cmake_configure -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF \
    -DWITH_SIMD=OFF -DCMAKE_INSTALL_LIBDIR="$prefix/lib" && cmake_build
}
build_libogg() {
  cmake_configure -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF && cmake_build
}
build_libvorbis() {
  cmake_configure && cmake_build
}
build_flac() {
  # The library alone: not its test helpers (grabbag, microbench).
  cmake_configure -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF \
    -DBUILD_CXXLIBS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_STACK_PROTECTOR=OFF &&
    cmake_build FLAC
}
build_opus() {
  autotools_configure --disable-doc --disable-extra-programs --disable-stack-protector &&
    run_make && run_make install
}
build_mpg123() {
  # The decoding library alone, its header and package file: not the player, out123 or syn123.
  autotools_configure --disable-components --enable-libmpg123 --with-cpu=x86-64 &&
    run_make src/libmpg123/libmpg123.la libmpg123.pc &&
    run_make lib_LTLIBRARIES=src/libmpg123/libmpg123.la install-libLTLIBRARIES \
      nodist_include_HEADERS=src/libmpg123/mpg123.h install-nodist_includeHEADERS \
      install-includeHEADERS pkgconfig_DATA=libmpg123.pc install-pkgconfigDATA
}
build_lame() {
  # The encoding library and its header; libsndfile writes MP3 through it.
  autotools_configure --disable-frontend --disable-gtktest --disable-decoder &&
    run_make -C libmp3lame && run_make -C libmp3lame install && run_make -C include install
}
build_libsndfile() {
  # FLAC's header declares its functions as a DLL's unless told that the library is static.
  cmake_configure -DCMAKE_C_FLAGS=-DFLAC__NO_DLL -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF -DENABLE_EXTERNAL_LIBS=ON \
    -DENABLE_MPEG=ON -DINSTALL_MANPAGES=OFF -DENABLE_PACKAGE_CONFIG=ON && cmake_build sndfile
}
build_fftw3() {
  # Single precision only: the sound layer uses fftw3f. SSE2 is every x86-64 processor's; the
  # wider kinds would double the build for one 2048-point transform a frame.
  # The library's folders one by one, then the library, its header and package file: not the
  # benchmark, the tests or the wisdom tool.
  # Without dependency tracking, which a build made once has no use for: configure then writes
  # no stub for each of its thousands of sources (every processor's kind among them), a
  # process or two apiece.
  local dir
  autotools_configure --enable-float --enable-sse2 --disable-fortran --disable-doc --with-our-malloc \
    --disable-dependency-tracking &&
    for dir in support kernel simd-support dft rdft reodft api; do run_make -C "$dir" || return 1; done &&
    run_make libfftw3f.la fftw3f.pc && run_make -C api install &&
    run_make install-libLTLIBRARIES install-pkgconfigDATA
}
build_libsdl2() {
  # The sound layer's decoder resamples with SDL's audio streams, as on Linux; nothing else of SDL
  # is used, so its video, input, sensor, locale and file-system parts and its own audio drivers
  # are left out. Its dynamic API is too (by editing its header, the one way SDL allows): its
  # table names the Windows video driver's functions, which are not built.
  sed -i 's/^#define SDL_DYNAMIC_API 1$/#define SDL_DYNAMIC_API 0/' "$work/src/src/dynapi/SDL_dynapi.h" &&
  cmake_configure -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL_VIDEO=OFF -DSDL_RENDER=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF \
    -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF \
    -DSDL_FILESYSTEM=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_DIRECTX=OFF -DSDL_RENDER_D3D=OFF \
    -DSDL_XINPUT=OFF -DSDL_WASAPI=OFF -DSDL_DISKAUDIO=OFF && cmake_build SDL2-static
}
build_taglib() {
  # Debian's TagLib uses Debian's UTF-8 headers (libutfcpp-dev, headers only), as on Linux.
  cmake_configure -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_BINDINGS=OFF \
    -DCMAKE_CXX_FLAGS="-I/usr/include/utf8cpp" \
    -DZLIB_LIBRARY=/usr/$triplet/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triplet/include && cmake_build
}

compiler=$($triplet-gcc-posix -dumpfullversion 2>/dev/null || echo unknown)
prefixes=""
built=0
start=$SECONDS
for entry in "${libraries[@]}"; do
  read -r name package licence <<<"$entry"
  version=$(source_version "$package")
  recipe=build_${name//-/_}
  digest=$( { declare -f "$recipe" cmake_configure cmake_build autotools_configure run_make
              cat "$toolchain"; echo "$compiler"; } | sha256sum | cut -c1-10)
  prefix=$cache/$name-${version#*:}-$digest
  if [ ! -f "$prefix/LIBRARY" ]; then
    log=$cache/logs/$name.log
    work=$cache/work/$name
    say "building $name $version ($licence), log: $log"
    took=$SECONDS
    # Another version or recipe of the same library is left from an earlier build: gone too.
    rm -rf "$work" "$cache/$name"-[0-9]*
    mkdir -p "$work"
    : >"$log"
    if ! { fetch_source "$name" "$version" && "$recipe"; } >>"$log" 2>&1 </dev/null; then
      say "building $name failed; the end of $log:"
      tail -n 25 "$log" >&2
      exit 1
    fi
    # name, version, licence, seconds the first build took
    printf '%s %s %s %s\n' "$name" "$version" "$licence" "$((SECONDS - took))" >"$prefix/LIBRARY"
    rm -rf "$work"
    say "built $name in $((SECONDS - took)) s"
    built=$((built + 1))
  fi
  prefixes=${prefixes:+$prefixes;}$prefix
done
if [ "$built" = 0 ]; then
  say "all ${#libraries[@]} from the cache"
else
  say "$built built in $((SECONDS - start)) s"
fi
echo "$prefixes"
