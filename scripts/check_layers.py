#!/usr/bin/python3
"""Lists the include arrows between the program's folders and fails when one breaks the layers.

    app/ -> show/ -> gfx/, audio/ -> state/ -> platform/

Program files (app, show, gfx, audio, state) include only platform/ headers, GL/GLU, jpeglib.h
and the C++ library: never SDL, FreeType, fontconfig, libsndfile, FFTW, TagLib, D-Bus (sd-bus,
libdbus, GIO) or an operating-system header that the platform layer wraps (on Windows the
system's own Win32 headers come in through platform/win32/win32.h alone). platform/ includes no
program header. Program code says a problem on standard error only through the platform's
report_problem ("tamvisk: <area>: ..."), never with a stream or printf call of its own.
Usage: scripts/check_layers.py [project root]   (prints the arrows; status 1 on a violation)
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


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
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
                    if top != folder:
                        arrows[(folder, top)] += 1
                        if top not in ALLOWED[folder]:
                            problems.append(f"{name}: {folder}/ must not include {header}")
                elif folder in PROGRAM and FORBIDDEN_SYSTEM.match(header):
                    problems.append(f"{name}: program code must not include <{header}>; "
                                    "the platform layer wraps it")
    for (source, target), count in sorted(arrows.items()):
        print(f"{source + '/':10} -> {target + '/':10} {count:3} includes")
    for problem in problems:
        print(f"layers: {problem}", file=sys.stderr)
    if problems:
        print(f"layers: {len(problems)} problem(s) break the layers", file=sys.stderr)
        return 1
    print("layers: every arrow points one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
