#!/usr/bin/env python3
"""Times textdump on a 200 MB input against `cat file-input.txt file-input.txt`
(the same bytes read and written) and against a straightforward fscanf/fgets
listing, all writing into a pipe, and measures textdump's resident set.

Usage: bench/bench.py [BUILD_DIR]   (default: build, as made by the README)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
SIZE = 200 * 1000 * 1000
RUNS = 7


def median_seconds(command, directory):
    """Median wall time of the command, its standard output into a pipe."""
    times = []
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(["sh", "-c", command + " | cat >/dev/null"], cwd=directory, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def peak_resident_kib(program, directory):
    """textdump's high-water resident set, read from /proc while it runs: a
    child's own usage figures would include this interpreter's, which it
    shares until it starts the program."""
    child = subprocess.Popen([program], cwd=directory, stdout=subprocess.PIPE)
    peak = 0
    while child.stdout.read(1 << 20):
        try:
            with open(f"/proc/{child.pid}/status") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except FileNotFoundError:
            pass
    child.wait()
    return peak


def main():
    textdump = os.path.join(BUILD, "textdump")
    if not os.access(textdump, os.X_OK):
        sys.exit(f"no {textdump}: build first (see the README)")
    with tempfile.TemporaryDirectory() as directory:
        straightforward = os.path.join(directory, "straightforward-listing")
        subprocess.run(["g++", "-O2", "-std=c++17", "-o", straightforward,
                        os.path.join(ROOT, "bench", "straightforward_listing.cpp")], check=True)
        with open(os.path.join(ROOT, "sample", "file-input.txt"), "rb") as sample:
            text = sample.read()
        # Written a piece at a time: a large buffer held here would count in
        # the resident set of every program started from here.
        piece = text * (1000000 // len(text) + 1)
        with open(os.path.join(directory, "file-input.txt"), "wb") as big:
            for offset in range(0, SIZE, len(piece)):
                big.write(piece[:SIZE - offset])
        del piece
        subprocess.run(["cat", "file-input.txt"], cwd=directory, check=True,
                       stdout=subprocess.DEVNULL)  # into the page cache

        cat = median_seconds("cat file-input.txt file-input.txt", directory)
        ours = median_seconds(textdump, directory)
        plain = median_seconds(straightforward, directory)
        resident = peak_resident_kib(textdump, directory)

    print(f"input: {SIZE / 1e6:.0f} MB, median of {RUNS} runs each, output into a pipe")
    print(f"cat file-input.txt file-input.txt  {cat:7.3f} s")
    print(f"textdump                           {ours:7.3f} s   {ours / cat:5.2f} x cat")
    print(f"fscanf/fgets listing               {plain:7.3f} s   {plain / ours:5.1f} x textdump")
    print(f"textdump peak resident set         {resident / 1024:7.2f} MiB")


if __name__ == "__main__":
    main()
