#!/usr/bin/python3
"""Writes music/music.cfg for the audio files of one folder (scripts/make-playlist.sh runs it).

Each file the show can play (WAV, AIFF, FLAC, Ogg Vorbis, Opus, MP3) is linked into the music
folder under its own name (or copied, with --copy) and listed with a title: the file's title tag
(with its artist, where tagged) read by ffprobe, else its file name. Titles are written in UTF-8,
as they stand (the marquee draws every script). A name or title that holds "@" (which ends a
field) or a line break would be read back broken, so that file is left out with a line saying
why. A previous
music.cfg is kept as music.cfg.bak (or .bak.2, ...), never overwritten silently.
Depends on ffprobe (Debian's ffmpeg). Does not check that a file decodes beyond ffprobe's look,
and does not descend into subfolders.

Usage: make_playlist.py [--copy] [--music-dir DIR] FOLDER
"""
import argparse
import json
import os
import shutil
import subprocess
import sys

PLAYABLE = {".wav", ".aif", ".aiff", ".flac", ".ogg", ".oga", ".opus", ".mp3"}
# Audio that the show's decoder does not read: said so, rather than left out silently.
UNPLAYABLE = {".m4a", ".aac", ".mp4", ".wma", ".ape", ".mka", ".webm", ".mid", ".midi"}
problems = 0


def printable(path):
    """A file name as one line of text, line breaks written as \\n and \\r."""
    return os.fsdecode(path).replace("\n", "\\n").replace("\r", "\\r")


def say(message):
    print(f"tamvisk: make-playlist: {message}", file=sys.stderr)


def leave_out(path, why):
    global problems
    problems += 1
    say(f"{path}: left out: {why}")


def to_utf8(text):
    """The title in UTF-8 bytes, tabs and other spacing controls as plain spaces; a file name's
    bytes that are not UTF-8 (already turned into U+FFFD by title_of) stay replaced."""
    return "".join(" " if c in "\t\v\f" else c for c in text).encode("utf-8")


def tags_of(path):
    """The file's tags (lower-case keys, container and stream tags together), or None when
    ffprobe finds no audio in it."""
    result = subprocess.run(
        ["ffprobe", "-v", "error", "-show_entries", "format_tags:stream_tags:stream=codec_type",
         "-of", "json", path], capture_output=True)
    if result.returncode != 0:
        return None
    info = json.loads(result.stdout.decode("utf-8", "replace") or "{}")
    streams = info.get("streams", [])
    if not any(s.get("codec_type") == "audio" for s in streams):
        return None
    tags = {}
    for holder in [info.get("format", {})] + streams:
        for key, value in holder.get("tags", {}).items():
            tags.setdefault(key.lower(), value)
    return tags


def title_of(name, tags):
    title = tags.get("title", "").strip()
    artist = tags.get("artist", "").strip()
    if title:
        return f"{artist} - {title}" if artist else title
    stem = os.path.splitext(os.fsdecode(name))[0]
    return stem.replace("_", " ").strip().encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def place(source, music_dir, name, copy):
    """Makes music_dir/name the file at source; False (and a line) when another file has it."""
    target = os.path.join(music_dir, name)
    if os.path.islink(target) and not os.path.exists(target):
        os.remove(target)  # a link left behind by an earlier run, to a file since moved
    if os.path.lexists(target):
        if os.path.exists(target) and os.path.samefile(target, source):
            return True
        leave_out(printable(source),
                  f"{printable(target)} already exists and is another file; rename one of them")
        return False
    if copy:
        shutil.copyfile(source, target)
    else:
        os.symlink(os.path.abspath(source), target)
    return True


def backup(config):
    """Keeps an existing playlist as config.bak, .bak.2, ... and returns that name."""
    candidate, n = config + b".bak", 1
    while os.path.lexists(candidate):
        n += 1
        candidate = config + b".bak." + str(n).encode()
    os.replace(config, candidate)
    return candidate


def main():
    parser = argparse.ArgumentParser(description="Writes music/music.cfg for a folder's audio files.")
    parser.add_argument("folder")
    parser.add_argument("--copy", action="store_true", help="copy the files instead of linking them")
    parser.add_argument("--music-dir", default=None, help="the show's music folder (default: music/)")
    args = parser.parse_args()

    folder = os.fsencode(args.folder)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    music_dir = os.fsencode(args.music_dir or os.path.join(root, "music"))
    if not os.path.isdir(folder):
        say(f"{args.folder}: not a folder")
        return 1
    os.makedirs(music_dir, exist_ok=True)
    in_place = os.path.samefile(folder, music_dir)

    entries = []
    for name in sorted(os.listdir(folder), key=lambda n: n.decode("utf-8", "replace").casefold()):
        path = os.path.join(folder, name)
        shown = printable(path)
        extension = os.path.splitext(name)[1].decode("ascii", "replace").lower()
        if not os.path.isfile(path):
            continue
        if extension in UNPLAYABLE:
            leave_out(shown, f"the show does not play {extension} files "
                             "(it plays WAV, AIFF, FLAC, Ogg Vorbis, Opus and MP3)")
            continue
        if extension not in PLAYABLE:
            continue
        for bad, what in ((b"@", '"@", which ends a field in music.cfg'), (b"\n", "a line break"),
                          (b"\r", "a line break")):
            if bad in name:
                leave_out(shown, f"its name contains {what}; rename the file")
                break
        else:
            tags = tags_of(path)
            if tags is None:
                leave_out(shown, "ffprobe finds no audio in it")
                continue
            title = title_of(name, tags)
            for bad, what in (("@", '"@", which ends a field in music.cfg'), ("\n", "a line break"),
                              ("\r", "a line break")):
                if bad in title:
                    leave_out(shown, f"its title {title!r} contains {what}; change the tag")
                    break
            else:
                encoded = to_utf8(title) or b"?"
                if in_place or place(path, music_dir, name, args.copy):
                    entries.append((name, encoded))

    config = os.path.join(music_dir, b"music.cfg")
    shown_config = os.fsdecode(config)
    if not entries:
        say(f"no playable audio file in {args.folder}; {shown_config} is left as it was")
        return 1
    text = str(len(entries)).encode() + b"\n" + b"".join(n + b"@" + t + b"@\n" for n, t in entries)
    if os.path.exists(config):
        with open(config, "rb") as f:
            if f.read() == text:
                say(f"{shown_config} already lists these {len(entries)} tracks; unchanged")
                return 0
        say(f"the previous {shown_config} is kept as {os.fsdecode(backup(config))}")
    written = config + b".new"
    with open(written, "wb") as f:
        f.write(text)
    os.replace(written, config)
    left = f", {problems} file(s) left out (see above)" if problems else ""
    tracks = f"{len(entries)} track" + ("s" if len(entries) != 1 else "")
    say(f"wrote {shown_config}: {tracks}{left}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
