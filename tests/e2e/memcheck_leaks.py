#!/usr/bin/python3
"""Reads memcheck's XML report and sorts the blocks it found definitely lost: the program's own
when the first caller of the allocator outside valgrind's preload and the C and C++ libraries is
in the executable, else a system library's. Prints both counts and the program's stacks; the exit
status is 1 when the program lost any block.
Usage: memcheck_leaks.py memcheck.xml path/to/executable"""
import os
import sys
import xml.etree.ElementTree as ET

report, executable = sys.argv[1], os.path.realpath(sys.argv[2])
allocator_objects = ("vgpreload", "libc.so", "libstdc++.so", "ld-linux")


def first_caller(frames):
    for frame in frames:
        obj = frame.findtext("obj") or ""
        if not any(name in os.path.basename(obj) for name in allocator_objects):
            return frame
    return None


def describe(frame):
    where = frame.findtext("fn") or frame.findtext("ip")
    if frame.findtext("file"):
        where += f" ({frame.findtext('file')}:{frame.findtext('line')})"
    return f"{where} in {os.path.basename(frame.findtext('obj') or '?')}"


root = ET.parse(report).getroot()
ours, theirs = [], []
other_errors = {}
for error in root.iter("error"):
    kind = error.findtext("kind")
    if kind != "Leak_DefinitelyLost":
        other_errors[kind] = other_errors.get(kind, 0) + 1
        continue
    leaked = int(error.findtext("xwhat/leakedbytes") or 0)
    blocks = int(error.findtext("xwhat/leakedblocks") or 0)
    frames = error.findall("stack/frame")
    caller = first_caller(frames)
    mine = caller is not None and os.path.realpath(caller.findtext("obj") or "") == executable
    (ours if mine else theirs).append((leaked, blocks, frames, caller))

def total(records):
    return sum(r[0] for r in records), sum(r[1] for r in records)

print("memcheck: definitely lost by the program's own code: %d bytes in %d blocks" % total(ours))
print("memcheck: definitely lost inside system libraries: %d bytes in %d blocks (%d records)"
      % (*total(theirs), len(theirs)))
for leaked, blocks, frames, caller in sorted(theirs, key=lambda r: -r[0])[:5]:
    print(f"  {leaked} bytes in {blocks} blocks, allocated in {describe(caller) if caller else '?'}")
if other_errors:
    print("memcheck: other reports: " + ", ".join(f"{k} {n}" for k, n in sorted(other_errors.items())))
for leaked, blocks, frames, caller in ours:
    print(f"LEAK of ours: {leaked} bytes in {blocks} blocks", file=sys.stderr)
    for frame in frames[:15]:
        print("    " + describe(frame), file=sys.stderr)
sys.exit(1 if ours else 0)
