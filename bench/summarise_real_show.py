#!/usr/bin/python3
"""Medians over the rounds of bench/real_show.sh's lines (read from standard input), with the
ratios taken within each round first: process CPU per frame against the floor's of the same round
and against the CPU spent inside the frames of the same run; frame period against the first
variant's of the same round."""
import statistics
import sys

runs = {}  # name -> round -> fields
order = []
for line in sys.stdin:
    parts = line.split()
    if len(parts) != 11 or parts[0] not in ("show", "floor"):
        continue
    name, rnd = parts[1], parts[2]
    values = [float(v) for v in parts[3:]]
    keys = ["fps", "cpu_ms", "in_frame_ms", "share", "min_share", "min_frames", "hwm", "rss"]
    runs.setdefault(name, {})[rnd] = dict(zip(keys, values))
    if name not in order:
        order.append(name)


def med(values):
    values = [v for v in values if v == v]
    return statistics.median(values) if values else float("nan")


floor = runs.get("floor", {})
first = order[0] if order else None
print("variant: medians over rounds [per round]")
for name in order:
    rounds = runs[name]
    def col(key):
        return [rounds[r][key] for r in sorted(rounds)]
    line = (f"{name}: {len(rounds)} rounds; {med(col('fps')):.1f} frames/s, "
            f"process CPU {med(col('cpu_ms')):.2f} ms/frame, inside frames {med(col('in_frame_ms')):.2f} ms/frame, "
            f"{med(col('share')):.1f} % of a core")
    if name != "floor":
        line += (f"; minimised {med(col('min_share')):.2f} % of a core, "
                 f"{med(col('min_frames')):.0f} frames in 10 s")
    line += f"; peak RSS {med(col('hwm')):.0f} MiB, RSS {med(col('rss')):.0f} MiB"
    print(line)
    x_frame = [rounds[r]["cpu_ms"] / rounds[r]["in_frame_ms"] for r in sorted(rounds)]
    print(f"  process CPU / CPU inside frames: {med(x_frame):.2f} [{', '.join(f'{v:.2f}' for v in x_frame)}]")
    if name != "floor" and floor:
        x_floor = [rounds[r]["cpu_ms"] / floor[r]["cpu_ms"] for r in sorted(rounds) if r in floor]
        print(f"  process CPU per frame / floor's: {med(x_floor):.2f} [{', '.join(f'{v:.2f}' for v in x_floor)}]")
    if name not in (first, "floor"):
        base = runs[first]
        x_period = [base[r]["fps"] / rounds[r]["fps"] for r in sorted(rounds) if r in base]
        print(f"  frame period / {first}'s: {med(x_period):.2f} [{', '.join(f'{v:.2f}' for v in x_period)}]")
