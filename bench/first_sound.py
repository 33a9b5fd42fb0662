#!/usr/bin/python3
"""Start to first sound with a large library, against the same start with one file.

The real program is started with --windowed and one name: one file; a folder of FILES short WAV
files; an m3u of ENTRIES entries without titles (the folder's files, round and round). The first
track is the same file in all three. Time runs from the start of the process to the first sample
that is not silence in what SDL's disk driver writes (polled every millisecond; the driver writes
a buffer of about 23 ms at a time, the same in every run); beside it, the CPU time the process
has used by then (all its threads: Mesa renders on its own), steadier on a busy machine. Peak memory is the process's VmHWM a
second after the first sound. Each round runs every case once, one after the other, so a ratio is
taken within one round; the figures printed are medians over the rounds.

Cold: before the run, the page cache is dropped where the machine allows it
(/proc/sys/vm/drop_caches); where it does not, every file of the library (and the one file, and
the playlist) is evicted from it with posix_fadvise(DONTNEED): their bytes come from the disk
again, while the folder's entries and the files' inodes stay cached.

Run on a desktop of its own, from the project root, for one program or several side by side
(round by round, each program in turn, all on the same library):
    scripts/with-desktop.sh /usr/bin/python3 bench/first_sound.py ROUNDS NAME=PROGRAM...
    scripts/with-desktop.sh /usr/bin/python3 bench/first_sound.py 3 after=build/tamvisk
"""
import os
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import wave

FILES = 20000
ENTRIES = 100000


def write_wav(path, seconds, hz, rate=22050):
    frames = int(seconds * rate)
    samples = bytearray()
    for n in range(frames):
        phase = (n * hz * 4 // rate) % 4  # a triangle: loud enough, cheap to make
        level = (phase if phase < 2 else 4 - phase) - 1
        samples += struct.pack("<h", int(level * 12000))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(samples))


def make_library(root):
    os.makedirs(os.path.join(root, "library"), exist_ok=True)
    one = os.path.join(root, "one.wav")
    write_wav(one, 3.0, 440)
    with open(one, "rb") as f:
        first = f.read()
    short = os.path.join(root, "short.wav")
    write_wav(short, 0.05, 660)
    with open(short, "rb") as f:
        rest = f.read()
    names = ["library/track %05d.wav" % n for n in range(1, FILES + 1)]
    for n, name in enumerate(names):
        with open(os.path.join(root, name), "wb") as f:
            f.write(first if n == 0 else rest)
    with open(os.path.join(root, "library.m3u"), "w") as f:
        for n in range(ENTRIES):
            f.write(names[n % FILES] + "\n")
    return [one, os.path.join(root, "library.m3u")] + [os.path.join(root, n) for n in names]


def drop_cache(files):
    try:
        os.sync()
        with open("/proc/sys/vm/drop_caches", "w") as f:
            f.write("3\n")
        return "drop_caches"
    except OSError:
        pass
    for path in files:
        fd = os.open(path, os.O_RDONLY)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        os.close(fd)
    return "fadvise"


def peak_mib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return float("nan")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def first_sound(exe, root, name):
    """Seconds from the start of the process to its first sound, the CPU seconds it had used by
    then, and its peak memory in MiB."""
    audio = os.path.join(root, "audio.raw")
    if os.path.exists(audio):
        os.remove(audio)
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio)
    start = time.monotonic()
    process = subprocess.Popen([exe, "--windowed", name], cwd=root, env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    heard = None
    offset = 0
    try:
        while heard is None and time.monotonic() - start < 300:
            if process.poll() is not None:
                raise RuntimeError("the program ended before any sound (%s)" % name)
            try:
                with open(audio, "rb") as f:
                    f.seek(offset)
                    data = f.read()
            except FileNotFoundError:
                data = b""
            if data.strip(b"\0"):
                heard = time.monotonic() - start
                cpu = cpu_seconds(process.pid)
            offset += len(data)
            time.sleep(0.001)
        if heard is None:
            raise RuntimeError("no sound within 300 s (%s)" % name)
        time.sleep(1.0)
        peak = peak_mib(process.pid)
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    return heard, cpu, peak


def main():
    rounds = int(sys.argv[1])
    programs = [(a.split("=", 1)[0], os.path.abspath(a.split("=", 1)[1])) for a in sys.argv[2:]]
    root = tempfile.mkdtemp(prefix="tamvisk-first-sound-")
    made = time.monotonic()
    files = make_library(root)
    print("library of %d files and an m3u of %d entries made in %.1f s in %s"
          % (FILES, ENTRIES, time.monotonic() - made, root))
    cases = [("one file", "one.wav"), ("folder", "library"), ("m3u", "library.m3u")]
    results = {}
    how = ""
    for r in range(rounds):
        for program, exe in programs:
            for cold in (False, True):
                for label, name in cases:
                    if cold:
                        how = drop_cache(files)
                    else:
                        first_sound(exe, root, name)  # the same files, read once: warm
                    seconds, cpu, peak = first_sound(exe, root, name)
                    results.setdefault((program, label, cold), []).append((seconds, cpu, peak))
                    print("round %d %s %s %-8s %.3f s, CPU %.2f s, peak %.1f MiB"
                          % (r + 1, program, "cold" if cold else "warm", label, seconds, cpu, peak), flush=True)
    print("\n%d rounds; medians (each round's value in brackets); cold by %s" % (rounds, how))
    for program, _ in programs:
        for cold in (False, True):
            ones = results[(program, "one file", cold)]
            for label, _ in cases:
                runs = results[(program, label, cold)]
                ratios = [run[0] / one[0] for run, one in zip(runs, ones)]
                cpu_ratios = [run[1] / one[1] for run, one in zip(runs, ones)]
                print("%s %s %-8s first sound %.3f s, / one file %.2f [%s]; CPU %.2f s, / one file %.2f [%s]; "
                      "peak %.1f MiB"
                      % (program, "cold" if cold else "warm", label, statistics.median(r[0] for r in runs),
                         statistics.median(ratios), ", ".join("%.2f" % x for x in ratios),
                         statistics.median(r[1] for r in runs), statistics.median(cpu_ratios),
                         ", ".join("%.2f" % x for x in cpu_ratios), statistics.median(r[2] for r in runs)))
    subprocess.run(["rm", "-rf", root])


if __name__ == "__main__":
    main()
