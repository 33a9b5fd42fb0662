#!/usr/bin/python3
"""Lists the include arrows between the program's folders and fails when one breaks the layers.

    app/ -> show/ -> gfx/, audio/ -> state/ -> platform/

Program files (app, show, gfx, audio, state) include only platform/ headers, GL/GLU, jpeglib.h
and the C++ library: never SDL, FreeType, fontconfig, libsndfile, FFTW, TagLib, D-Bus (sd-bus,
libdbus, GIO) or an operating-system header that the platform layer wraps (on Windows the
system's own Win32 headers come in through platform/win32/win32.h alone). platform/ includes no
program header. Program code says a problem on standard error only through the platform's
report_problem ("tamvisk: <area>: ..."), never with a stream or printf call of its own.
Inside platform/ the same holds for its parts, from the bottom up:

    win32/ -> wgl/ -> sound/, tags/ -> desktop/        video/ (on its own)

each including only from the parts below it (and from the files at platform/'s root:
report.h, sleep_until.h, wide_name.h, paths.h). A part's own workings stay inside it: from outside,
sound/ is bass.h and track_samples.h and nothing more, and no header named *_internal.h is included
from another part.
Usage: scripts/check_layers.py [--quiet] [project root]
  (prints the arrows, or with --quiet nothing but the problems; status 1 on a violation)
"""
import collections
import pathlib
import re
import sys

# Which folders each folder may include from (besides itself).
ALLOWED = {
    "app": {"show", "gfx", "audio", "state", "platform"},
    "show": {"gfx", "audio", "state", "platform"},
    "gfx": {"state", "platform"},
    "audio": {"state", "platform"},
    "state": {"platform"},
    "platform": set(),
}
PROGRAM = {"app", "show", "gfx", "audio", "state"}

# platform/'s parts: which parts each may include from (besides itself and platform/'s root).
PLATFORM_PARTS = {
    "win32": set(),
    "wgl": {"win32"},
    "sound": {"win32"},
    "tags": {"win32"},
    "desktop": {"win32", "wgl", "sound", "tags"},
    # A video made of what is drawn, with no window: its own GL context, encoder and file.
    "video": set(),
    # What the Windows build puts in the other parts' place where the system has no call of its
    # own: it implements their faces, so it sits above them all.
    "windows": {"win32", "wgl", "sound", "tags", "desktop", "video"},
}
# What a part shows the parts above it, where that is less than all of its headers.
PLATFORM_FACES = {
    "win32": {"platform/win32/win32.h", "platform/win32/window_records.h", "platform/win32/gdi_records.h",
              "platform/win32/font_match.h", "platform/win32/pump_hooks.h"},
    "sound": {"platform/sound/bass.h", "platform/sound/track_samples.h"},
}

# System headers a program file must not include: the platform layer's libraries and the
# operating system's own interfaces, which the platform layer wraps.
FORBIDDEN_SYSTEM = re.compile(
    r"^(SDL2?/|SDL[_.]|ft2build\.h|freetype|fontconfig/|sndfile|fftw3|taglib/|tag_c\.h|"
    r"unistd\.h|fcntl\.h|sys/|pthread\.h|dlfcn\.h|signal\.h|csignal|dirent\.h|malloc\.h|"
    r"X11/|GL/glx|EGL/|alsa/|pulse/|termios\.h|poll\.h|spawn\.h|systemd/|dbus/|gio/|glib|"
    r"windows\.h|shellapi\.h|mmsystem\.h|win(?:user|gdi|base|def|nt)\.h)")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

# Writes to standard error that bypass report_problem.
OWN_ERROR_LINE = re.compile(r"\b(?:v?fprintf|fputs|fputc|putc|fwrite)\s*\([^;]*\bstderr\b|"
                            r"\bstd::cerr\b|\bstd::clog\b|\bperror\s*\(")


def platform_part(name):
    """The part of platform/ a path (relative to the root) lies in; "" for platform/'s root."""
    parts = pathlib.PurePosixPath(name).parts
    return parts[1] if len(parts) > 2 and parts[0] == "platform" else ""


def check_platform_include(name, header, arrows, problems):
    """One include of a platform/ file from another: inner arrows point down, internals stay in."""
    source = platform_part(name)
    target = platform_part(header)
    if not target or target == source:
        return
    arrows[("platform/" + (source or ""), "platform/" + target)] += 1
    if not source:
        allowed = {"win32"}  # the root's helpers sit on win32's types
    else:
        allowed = PLATFORM_PARTS.get(source, set())
    if target not in allowed:
        problems.append(f"{name}: platform/{source or ''} must not include {header}")
    elif header.endswith("_internal.h") or (target in PLATFORM_FACES and header not in PLATFORM_FACES[target]):
        problems.append(f"{name}: {header} belongs to platform/{target}/ alone")


def main():
    args = sys.argv[1:]
    quiet = "--quiet" in args
    args = [arg for arg in args if arg != "--quiet"]
    root = pathlib.Path(args[0] if args else ".").resolve()
    arrows = collections.Counter()
    problems = []
    for folder in ALLOWED:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in {".h", ".hpp", ".cpp", ".cc"}:
                continue
            name = path.relative_to(root)
            text = path.read_text(errors="replace")
            if folder in PROGRAM:
                for match in OWN_ERROR_LINE.finditer(text):
                    line = text.count("\n", 0, match.start()) + 1
                    problems.append(f"{name}:{line}: program code says problems through "
                                    "report_problem (platform/report.h), not on its own")
            for kind, header in INCLUDE.findall(text):
                top = header.split("/")[0]
                if kind == '"' and top in ALLOWED:
                    if folder == "platform" and top == "platform":
                        check_platform_include(name.as_posix(), header, arrows, problems)
                    elif top != folder:
                        arrows[(folder, top)] += 1
                        if top not in ALLOWED[folder]:
                            problems.append(f"{name}: {folder}/ must not include {header}")
                elif folder in PROGRAM and FORBIDDEN_SYSTEM.match(header):
                    problems.append(f"{name}: program code must not include <{header}>; "
                                    "the platform layer wraps it")
    for (source, target), count in sorted(arrows.items()):
        if quiet:
            break
        print(f"{source.rstrip('/') + '/':18} -> {target + '/':18} {count:3} includes")
    for problem in problems:
        print(f"layers: {problem}", file=sys.stderr)
    if problems:
        print(f"layers: {len(problems)} problem(s) break the layers", file=sys.stderr)
        return 1
    if not quiet:
        print("layers: every arrow points one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
