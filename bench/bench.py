#!/usr/bin/env python3
"""Measures textdump against `cat file-input.txt file-input.txt`, which reads
and writes the same bytes: the ratio of their wall times in one interleaved
run (textdump, cat, textdump, cat, ...), pair by pair, median of the pairs,
for a 200 MB input into a pipe, into a regular file and into /dev/null, and
for a 1 KB input (the cost of starting). Then the straightforward
fscanf/fgets listing against textdump, each word-pass kernel alone in
memory, textdump's peak resident set for inputs of 1 KB, 200 MB and 2 GB,
and last 200 MB of the prose in UTF-16 into a pipe, as Windows PowerShell
saves it, against `cat` of that file.

Usage: bench/bench.py [BUILD_DIR]   (default: build, as made by the README)
"""
import fcntl
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
PAIRS = 7
STARTS = 200  # runs of the 1 KB case in each timing, so that one timing is not all noise
CAT = "cat file-input.txt file-input.txt"
DESTINATIONS = {
    "pipe": "{} | cat >/dev/null",
    "regular file": "{} >listing.txt",
    "/dev/null": "{} >/dev/null",
}


def wall_seconds(command, directory):
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], cwd=directory, check=True)
    return time.perf_counter() - start


def paired(ours, theirs, directory):
    """Median wall times of both commands and the median of the ratios."""
    wall_seconds(ours, directory)
    wall_seconds(theirs, directory)
    pairs = [(wall_seconds(ours, directory), wall_seconds(theirs, directory))
             for _ in range(PAIRS)]
    return (statistics.median(a for a, _ in pairs), statistics.median(b for _, b in pairs),
            statistics.median(a / b for a, b in pairs))


def write_input(directory, size):
    """file-input.txt of `size` bytes of the sample text, written a piece at
    a time: a large buffer held here would not free the memory for the runs."""
    with open(os.path.join(ROOT, "sample", "file-input.txt"), "rb") as sample:
        text = sample.read()
    piece = text * (min(size, 1000000) // len(text) + 1)
    with open(os.path.join(directory, "file-input.txt"), "wb") as big:
        for offset in range(0, size, len(piece)):
            big.write(piece[:size - offset])
    subprocess.run(["cat", "file-input.txt"], cwd=directory, check=True,
                   stdout=subprocess.DEVNULL)  # into the page cache


def write_utf16_input(directory, size):
    """file-input.txt of `size` bytes of the sample text as Windows
    PowerShell saves it: UTF-16 little-endian with its mark, CR LF lines."""
    with open(os.path.join(ROOT, "sample", "file-input.txt"), encoding="utf-8") as sample:
        text = sample.read().replace("\n", "\r\n").encode("utf-16-le")
    piece = text * (min(size, 1000000) // len(text) + 1)
    with open(os.path.join(directory, "file-input.txt"), "wb") as big:
        big.write(b"\xff\xfe")
        for offset in range(2, size, len(piece)):
            big.write(piece[:size - offset])
    subprocess.run(["cat", "file-input.txt"], cwd=directory, check=True,
                   stdout=subprocess.DEVNULL)


def peak_resident_kib(program, directory):
    """textdump's high-water resident set, read from /proc while it runs. Its
    output is a pipe that is full when it starts, so that it waits at its
    first write even for a tiny input; a child's own usage figures would not
    do, as they count this interpreter's memory, which the child shares until
    it starts the program."""
    reader, writer = os.pipe()
    fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 1 << 20)
    os.set_blocking(writer, False)
    try:
        while os.write(writer, bytes(65536)):
            pass
    except BlockingIOError:
        pass
    os.set_blocking(writer, True)
    child = subprocess.Popen([program], cwd=directory, stdout=writer)
    os.close(writer)
    peak = 0
    time.sleep(0.2)
    while True:
        try:
            with open(f"/proc/{child.pid}/status") as status:
                for line in status:
                    if line.startswith("VmHWM:"):
                        peak = max(peak, int(line.split()[1]))
        except FileNotFoundError:
            pass
        if not os.read(reader, 1 << 20):
            break
    child.wait()
    os.close(reader)
    return peak


def compiler():
    """The C++ compiler that the build used."""
    with open(os.path.join(BUILD, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith("CMAKE_CXX_COMPILER:"):
                return line.split("=", 1)[1].strip()
    sys.exit(f"no CMAKE_CXX_COMPILER in {BUILD}/CMakeCache.txt")


def main():
    textdump = next((path for path in (os.path.join(BUILD, "textdump"),
                                       os.path.join(BUILD, "Release", "textdump"))
                     if os.access(path, os.X_OK)), None)
    if textdump is None:
        sys.exit(f"no textdump in {BUILD}: build first (see the README)")
    with tempfile.TemporaryDirectory() as directory:
        straightforward = os.path.join(directory, "straightforward-listing")
        word_pass_speed = os.path.join(directory, "word-pass-speed")
        build = [compiler(), "-O2", "-std=c++17"]
        subprocess.run(build + ["-o", straightforward,
                                os.path.join(ROOT, "bench", "straightforward_listing.cpp")],
                       check=True)
        subprocess.run(build + ["-I", os.path.join(ROOT, "textdump"), "-o", word_pass_speed,
                                os.path.join(ROOT, "bench", "word_pass_speed.cpp"),
                                os.path.join(ROOT, "textdump", "word_pass.cpp")], check=True)

        rows = []
        write_input(directory, 200 * 1000 * 1000)
        for destination, form in DESTINATIONS.items():
            rows.append(("200 MB", destination) +
                        paired(form.format(textdump), form.format(CAT), directory))
        straightforward_seconds, pipe_seconds, _ = paired(DESTINATIONS["pipe"].format(straightforward),
                                                  DESTINATIONS["pipe"].format(textdump), directory)
        kernels = {}
        for kernel in ("portable", "sse2", "avx2"):
            speed = subprocess.run([word_pass_speed, "file-input.txt"], cwd=directory, check=True,
                                   capture_output=True, text=True,
                                   env=dict(os.environ, TEXTDUMP_WORD_PASS=kernel))
            kernels[kernel] = float(speed.stdout.split()[0])
        resident = {"200 MB": peak_resident_kib(textdump, directory)}

        write_input(directory, 1000)
        loop = f"i=0; while [ $i -lt {STARTS} ]; do {{}} >/dev/null; i=$((i + 1)); done"
        ours, cat, ratio = paired(loop.format(textdump), loop.format(CAT), directory)
        rows.append(("1 KB", "/dev/null", ours / STARTS, cat / STARTS, ratio))
        resident["1 KB"] = peak_resident_kib(textdump, directory)

        write_input(directory, 2000 * 1000 * 1000)
        resident["2 GB"] = peak_resident_kib(textdump, directory)

        write_utf16_input(directory, 200 * 1000 * 1000)
        rows.append(("200 MB", "pipe, UTF-16") + paired(DESTINATIONS["pipe"].format(textdump),
                                                       DESTINATIONS["pipe"].format(CAT), directory))

    print(f"textdump against `{CAT}`: wall time, median of {PAIRS} interleaved pairs")
    print("input    output          textdump         cat    ratio")
    for size, destination, ours_seconds, cat_seconds, ratio in rows:
        print(f"{size:8} {destination:13} {ours_seconds:8.4f} s  {cat_seconds:8.4f} s  "
              f"{ratio:6.2f}")
    print(f"(the 1 KB times are for one run, from {STARTS} runs in each timing)")
    print(f"fscanf/fgets listing into a pipe  {straightforward_seconds:7.3f} s   "
          f"{straightforward_seconds / pipe_seconds:5.1f} x textdump")
    print("word pass alone, in memory        " +
          ", ".join(f"{kernel} {speed:.1f} GB/s" for kernel, speed in kernels.items()))
    print("textdump peak resident set        " +
          ", ".join(f"{size} {kib / 1024:.2f} MiB" for size, kib in resident.items()))


if __name__ == "__main__":
    main()
