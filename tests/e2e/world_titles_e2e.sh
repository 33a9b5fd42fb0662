#!/usr/bin/env bash
# End to end: the real program with a playlist whose title is Japanese and Chinese in UTF-8, on an
# 800 x 600 desktop of its own. Once the main scene shows, the panel's title slot is screenshot as
# the title scrolls through it until its letters have crossed the whole slot: every column of the
# slot has shown lettering, and the characters' horizontal strokes light rows all down the slot.
# (Drawn as missing-glyph boxes, as a face without them draws them, the only horizontal strokes
# are the boxes' top edges: one row.) Nothing is said on standard error.
# Usage: tests/e2e/world_titles_e2e.sh path/to/tamvisk   (from the project root)
set -euo pipefail

. "$(dirname "$(realpath "$0")")/lib.sh"
begin_e2e "$1" --session-bus --size 800x600

# A 20 s tone: the intro takes its first two seconds.
mkdir -p "$work/show/music"
sox -n -r 44100 -c 2 -b 16 "$work/show/music/tone.wav" synth 20 sine 440 vol 0.2
printf '1\ntone.wav@坂本龍一 中文歌曲 戦場のメリークリスマス@\n' >"$work/show/music/music.cfg"

start_show --in "$work/show" env SDL_AUDIODRIVER=dummy "$exe"

running() { kill -0 "$pid" 2>/dev/null || fail "the program ended early"; }
main_scene() { running; in_phase main; }
wait_for 180 main_scene || fail "the main scene never came"

# The slot: columns 192-364, rows 580-592 from the top; the letters are light blue-grey
# (204, 204, 230) drawn opaque over the panel.
slot_report() {
    /usr/bin/python3 - "$1" <<'PY'
import sys
import numpy as np
from PIL import Image
slot = np.asarray(Image.open(sys.argv[1]).convert("RGB"), dtype=int)[580:593, 192:365]
lit = (np.abs(slot - (204, 204, 230)).max(axis=2) <= 3)
# Rows holding at least 10 pixels of horizontal strokes: runs of 4 or more lit pixels.
stroke_rows = 0
for row in lit:
    padded = np.concatenate(([0], row.astype(int), [0]))
    edges = np.flatnonzero(np.diff(padded))
    runs = edges[1::2] - edges[0::2]
    stroke_rows += int(runs[runs >= 4].sum() >= 10)
print(stroke_rows, "".join("1" if c else "0" for c in lit.any(axis=0)))
PY
}
seen=$(printf '0%.0s' $(seq 173))
best=0
shots=0
crossed() {
    running
    import -window root "$work/shot.png" 2>/dev/null || return 1
    read -r count columns < <(slot_report "$work/shot.png")
    shots=$((shots + 1))
    if [ "$count" -gt "$best" ]; then best=$count; cp "$work/shot.png" "$work/densest.png"; fi
    seen=$(/usr/bin/python3 -c 'import sys; print("".join("1" if a == "1" or b == "1" else "0" for a, b in zip(sys.argv[1], sys.argv[2])))' "$seen" "$columns")
    [ "$seen" = "$(printf '1%.0s' $(seq 173))" ]
}
wait_for 300 crossed || fail "the title's letters never crossed the whole slot (columns seen: $seen; $shots shots)"
/usr/bin/python3 -c "from PIL import Image; Image.open('$work/densest.png').crop((182, 572, 375, 600)).resize((772, 112), Image.NEAREST).save('$work/slot.png')"
# Measured here: 10 of the slot's 13 rows for a slot full of these characters, 1 for boxes.
[ "$best" -ge 6 ] || fail "at best $best rows of the slot hold horizontal strokes: the characters are not drawn"
[ -n "${TAMVISK_KEEP_SHOTS:-}" ] && cp "$work"/densest.png "$work"/slot.png "$TAMVISK_KEEP_SHOTS"/

kill -TERM "$pid"
expect_end 60 0 "SIGTERM"
grep -v '^CRITICAL' "$work/out.txt" | grep -q . && fail "the program said something"
echo "ok: the title crossed the slot in $shots shots; at best $best rows of the slot held strokes"
