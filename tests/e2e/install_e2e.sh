#!/usr/bin/env bash
# End to end: the program installed as a desktop program. `cmake --install` into a temporary
# prefix puts the program, its bundled music, the .desktop file, the AppStream metainfo, the
# icons, the man page and the copyright file in their places; desktop-file-validate and
# appstreamcli (without the network) pass them, and appstreamcli calls the project's licence
# (GPL-3.0-or-later) free; the copyright file is in Debian's machine-readable format (read
# strictly by python3-debian) and gives the program, its pictures and its music that licence; the
# man page names it. Started from / with no PATH, the installed program plays its bundled music
# (heard through the disk driver). The installed program finds its video module (lib/tamvisk/)
# and makes a second of video of a bundled track. `cpack -G DEB` makes a package holding the same files under
# /usr (the copyright file at /usr/share/doc/tamvisk/copyright) whose Depends name the shared
# libraries the program links.
# Usage: tests/e2e/install_e2e.sh path/to/tamvisk   (the build folder is the program's own)
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --session-bus --size 1024x768
build=$(dirname "$exe")

# ---- Installed files, validated --------------------------------------------------------------
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.txt" || fail "cmake --install: $(cat "$work/install.txt")"
installed=(bin/tamvisk lib/tamvisk/libtamvisk_video.so share/applications/tamvisk.desktop share/metainfo/org.tamvisk.tamvisk.metainfo.xml
           share/man/man1/tamvisk.1 share/tamvisk/music/music.cfg share/doc/tamvisk/copyright)
for size in 16 24 32 48 64 128 256; do installed+=("share/icons/hicolor/${size}x${size}/apps/tamvisk.png"); done
for file in "${installed[@]}"; do [ -s "$prefix/$file" ] || fail "not installed: $file"; done
for size in 16 24 32 48 64 128 256; do
    [ "$(identify -format '%m %wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/tamvisk.png")" = "PNG ${size}x${size}" ] ||
        fail "the ${size}x${size} icon is not a PNG of that size"
done
# Every track music.cfg names is there.
tail -n +2 "$prefix/share/tamvisk/music/music.cfg" | tr -d '\n' | tr '@' '\n' | sed -n '1~2p' | while read -r name; do
    [ -s "$prefix/share/tamvisk/music/$name" ] || fail "music.cfg names $name, which is not installed"
done
grep -qx 'Exec=tamvisk %F' "$prefix/share/applications/tamvisk.desktop" || fail "Exec is not 'tamvisk %F'"
desktop-file-validate "$prefix/share/applications/tamvisk.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.tamvisk.tamvisk.metainfo.xml" >"$work/appstream.txt" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream.txt")"
man_warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/tamvisk.1" 2>&1 >/dev/null || true)
[ -z "$man_warnings" ] || fail "the man page: $man_warnings"
echo "ok: installed program, music, .desktop, metainfo, icons, man page and copyright file; both validators pass"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/tamvisk" --render "$prefix/share/tamvisk/music/petal_drift.ogg" \
    "$work/installed.mp4" --to 1 --fps 30 2>"$work/render.txt" || fail "the installed --render: $(cat "$work/render.txt")"
[ -s "$work/installed.mp4" ] || fail "the installed --render made no video"
echo "ok: the installed program makes a video with its installed video module"

# ---- The licence -----------------------------------------------------------------------------
licence=$(sed -n 's|.*<project_license>\(.*\)</project_license>.*|\1|p' "$prefix/share/metainfo/org.tamvisk.tamvisk.metainfo.xml")
[ "$licence" = GPL-3.0-or-later ] || fail "the metainfo's project_license is '$licence'"
appstreamcli check-license "$licence" >"$work/licence.txt" 2>&1 || true
grep -qx 'Free and Open Source: yes' "$work/licence.txt" || fail "appstreamcli check-license: $(cat "$work/licence.txt")"
/usr/bin/python3 - "$prefix/share/doc/tamvisk/copyright" <<'PYTHON' || fail "the copyright file: see above"
import sys
from debian import copyright
with open(sys.argv[1], encoding="utf-8") as text:
    parsed = copyright.Copyright(text, strict=True)  # fails on anything outside the format
assert parsed.header.upstream_name == "Tamvisk", parsed.header.upstream_name
standalone = {p.license.synopsis for p in parsed.all_license_paragraphs()}
for files in parsed.all_files_paragraphs():
    assert files.license.synopsis in standalone, f"{files.files}: no License paragraph for {files.license.synopsis}"
for path in ("app/win_main.cpp", "resources/206-background.jpg", "desktop/icons/48/tamvisk.png",
             "music/petal_drift.ogg", "music/music.cfg"):
    found = parsed.find_files_paragraph(path)
    assert found and found.license.synopsis == "GPL-3.0-or-later", f"{path}: {found and found.license.synopsis}"
print(f"copyright: {len(list(parsed.all_files_paragraphs()))} Files paragraphs, licences {sorted(standalone)}")
PYTHON
MANWIDTH=200 man -l "$prefix/share/man/man1/tamvisk.1" 2>/dev/null | grep -q 'GPL-3.0-or-later' || fail "the man page does not name the licence"
"$prefix/bin/tamvisk" --version | grep -q 'GPL-3.0-or-later' || fail "--version does not name the licence"
echo "ok: licence $licence, free to appstreamcli; a machine-readable copyright file; the man page and --version name it"

# ---- The installed program, started from / with no PATH, plays its bundled music -------------
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
start_show --in / --leave-dialog "$prefix/bin/tamvisk" --windowed
running() { kill -0 "$pid" 2>/dev/null || fail "the installed program ended early"; }
# Two seconds of sound, past the first second's fade-in.
loud_enough() {
    running
    [ "$(stat -c %s "$work/audio.raw" 2>/dev/null || echo 0)" -gt $((352800 * 3)) ] || return 1
    /usr/bin/python3 -c '
import sys, numpy
s = numpy.fromfile(sys.argv[1], dtype=numpy.float32)[352800 // 4:]
sys.exit(0 if numpy.sqrt(numpy.mean(s * s)) > 0.01 else 1)' "$work/audio.raw"
}
wait_for 180 loud_enough || fail "no music heard from the installed program"
grep -qE 'cannot|no music' "$work/out.txt" && fail "the installed program complained"
show_id=$(show_window_of "$pid")
[ -n "$show_id" ] || fail "no window"
wmctrl -i -c "$show_id"
wait_for 60 ended || fail "the installed program did not end when its window was closed"
pid=""
echo "ok: the installed program, started from / with no PATH, plays its bundled music"

# ---- The Debian package ----------------------------------------------------------------------
command -v cpack >/dev/null || fail "no cpack"
(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.txt" 2>&1 || fail "cpack: $(tail -5 "$work/cpack.txt")"
deb=$(ls "$work"/package/tamvisk_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in "${installed[@]}" share/tamvisk/music/petal_drift.ogg; do
    grep -qx "./usr/$file" <<<"$contents" || fail "the package lacks /usr/$file"
done
depends=$(dpkg-deb -f "$deb" Depends)
# The package names alone, one a line (versions and alternatives' "|" dropped).
names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/^ +//; s/ +$//')
for library in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsndfile1 libfftw3-single3 libtag1v5 libfreetype6 \
               libfontconfig1 libjpeg62-turbo libglu1-mesa libgl1 libc6 libstdc++6 fonts-dejavu-core; do
    grep -qxF "$library" <<<"$names" || fail "Depends lacks $library: $depends"
done
echo "ok: $(basename "$deb"): the installed files under /usr; Depends: $depends"
