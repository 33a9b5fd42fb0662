#!/usr/bin/python3
"""Writes the Windows build's resource script from resources/, the one source of both builds.

Every file of the resources folder named "<id>-<name>.<ext>" becomes resource <id>:
  .txt   a dialog template, from the text form platform/win32/dialog_template.cpp reads
  .bmp   a cursor when the name ends in "cursor" (magenta transparent, hot spot at the top-left
         pixel, as the Linux build reads it), an icon when it ends in "icon", else a bitmap
  other  raw data (RT_RCDATA): the pictures, found by their number
Cursors and icons are written beside the script as .cur and .ico files made from the BMP.
Usage: windows_resources.py RESOURCES_DIR OUT_DIR   (writes OUT_DIR/resources.rc)
"""
import pathlib
import re
import shlex
import struct
import sys


def fail(path, line_number, problem):
    sys.exit(f"{path}:{line_number}: {problem}")


def dialog_script(resource_id, path):
    """The DIALOG statement of a template in its text form."""
    fields = {"caption": None, "style": [], "font": None, "language": None, "place": None}
    controls = []
    for number, line in enumerate(path.read_text(encoding="ascii").splitlines(), 1):
        try:
            words = shlex.split(line, comments=True)
        except ValueError as error:
            fail(path, number, error)
        if not words:
            continue
        keyword, rest = words[0], words[1:]
        if keyword == "dialog" and len(rest) == 4:
            fields["place"] = rest
        elif keyword == "caption" and len(rest) == 1:
            fields["caption"] = rest[0]
        elif keyword == "style":
            fields["style"] = rest
        elif keyword == "font" and len(rest) == 2:
            fields["font"] = rest
        elif keyword == "language" and len(rest) == 1:
            fields["language"] = int(rest[0])
        elif keyword == "control" and len(rest) >= 7 and rest[1] == "button":
            controls.append(rest)
        else:
            fail(path, number, f"not a statement of a dialog template: {line.strip()}")
    if fields["place"] is None:
        fail(path, 1, "no dialog statement (position and size)")
    for name in fields["style"] + [flag for control in controls for flag in control[7:]]:
        if not re.fullmatch(r"(WS|DS|BS)_[A-Z]+", name):
            fail(path, 1, f"not a style flag: {name}")
    out = []
    if fields["language"] is not None:
        language = fields["language"]
        out.append(f"LANGUAGE {language & 0x3FF}, {language >> 10}")
    out.append(f"{resource_id} DIALOG {', '.join(fields['place'])}")
    if fields["style"]:
        out.append("STYLE " + " | ".join(fields["style"]))
    if fields["caption"] is not None:
        out.append(f"CAPTION {quoted(fields['caption'])}")
    if fields["font"] is not None:
        out.append(f"FONT {fields['font'][0]}, {quoted(fields['font'][1])}")
    out.append("BEGIN")
    for control in controls:
        control_id, _, text, x, y, width, height = control[:7]
        flags = " | ".join(control[7:]) or "0"
        out.append(f"  CONTROL {quoted(text)}, {control_id}, \"BUTTON\", {flags}, "
                   f"{x}, {y}, {width}, {height}")
    out.append("END")
    if fields["language"] is not None:
        out.append("LANGUAGE 0, 0")
    return "\n".join(out)


def quoted(text):
    return '"' + text.replace('"', '""') + '"'


def bmp_parts(path):
    """The BITMAPINFOHEADER, palette and pixel rows of an uncompressed 8-bit BMP."""
    data = path.read_bytes()
    if data[:2] != b"BM":
        sys.exit(f"{path}: not a BMP file")
    pixels_at, header_size = struct.unpack_from("<II", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    colours = struct.unpack_from("<I", data, 46)[0] or 256
    if header_size != 40 or bits != 8 or compression != 0 or height <= 0:
        sys.exit(f"{path}: an icon or cursor must be an uncompressed, bottom-up 8-bit BMP")
    palette = [list(data[14 + 40 + 4 * i:14 + 40 + 4 * i + 4]) for i in range(colours)]
    stride = (width + 3) & ~3
    rows = [data[pixels_at + stride * r:pixels_at + stride * (r + 1)] for r in range(height)]
    return width, height, palette, rows, stride


def icon_file(path, cursor):
    """An .ico (or .cur, hot spot 0, 0) holding the BMP's picture; in a cursor, magenta pixels
    are transparent."""
    width, height, palette, rows, stride = bmp_parts(path)
    clear = {i for i, (blue, green, red, _) in enumerate(palette) if (red, green, blue) == (255, 0, 255)}
    if cursor:
        # A transparent pixel is its mask bit set over black.
        for i in clear:
            palette[i] = [0, 0, 0, 0]
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in rows:
        bits = bytearray(mask_stride)
        for x in range(width):
            if cursor and row[x] in clear:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 8, 0,
                         stride * height + len(mask), 0, 0, len(palette), 0)
    image = header + b"".join(bytes(entry) for entry in palette) + b"".join(rows) + bytes(mask)
    planes_or_x, bits_or_y = (0, 0) if cursor else (1, 8)
    directory = struct.pack("<HHH", 0, 2 if cursor else 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0 if len(palette) >= 256 else len(palette),
                        0, planes_or_x, bits_or_y, len(image), 6 + 16)
    return directory + entry + image


def main():
    resources, out = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    out.mkdir(parents=True, exist_ok=True)
    script = ["// Generated from resources/ at build time; do not edit.", "#include <windows.h>", ""]
    for path in sorted(resources.iterdir()):
        match = re.fullmatch(r"(\d+)-(.+)\.(\w+)", path.name)
        if not match:
            continue
        resource_id, name, extension = int(match[1]), match[2], match[3].lower()
        if extension == "txt":
            script.append(dialog_script(resource_id, path))
        elif extension == "bmp" and (name.endswith("cursor") or name.endswith("icon")):
            cursor = name.endswith("cursor")
            made = out / f"{path.stem}.{'cur' if cursor else 'ico'}"
            made.write_bytes(icon_file(path, cursor))
            script.append(f"{resource_id} {'CURSOR' if cursor else 'ICON'} {quoted(str(made))}")
        elif extension == "bmp":
            script.append(f"{resource_id} BITMAP {quoted(str(path))}")
        else:
            script.append(f"{resource_id} RCDATA {quoted(str(path))}")
    text = "\n".join(script) + "\n"
    target = out / "resources.rc"
    if not target.exists() or target.read_text() != text:
        target.write_text(text)


if __name__ == "__main__":
    main()
