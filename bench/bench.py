#!/usr/bin/env python3
"""Measures textdump against `cat file-input.txt file-input.txt`, which reads
and writes the same bytes: the ratio of their wall times in one interleaved
run (textdump, cat, textdump, cat, ...), pair by pair, median of the pairs,
on two corpora of 200 MB: prose (the sample text repeated) into a pipe, a
regular file and /dev/null, and indented text (the C and C++ headers of this
machine, /usr/include, repeated) into a pipe and /dev/null; and for a 1 KB
input (the cost of starting). Then the straightforward fscanf/fgets listing
against textdump, each word-pass kernel alone in memory on both corpora,
textdump's peak resident set for inputs of 1 KB, 200 MB and 2 GB, and the
Windows program under Wine on 2 MB of prose into /dev/null against
`cmd /c type` of the file twice. Each row is printed as it is measured. The
inputs and listings are on tmpfs (/dev/shm) where there is one, the 2 GB
input of the resident set excepted. Last, the prose in UTF-16, as Windows
PowerShell saves it, at 200 MB and 2 GB into each destination against the
floor of its listing (utf16_floor.cpp), with the lowest and highest ratio
of the pairs; at 200 MB into a pipe against `iconv` from UTF-16 to UTF-8 of
the file twice; and each kernel of the UTF-16 ASCII step alone, in cache.

textdump is run as built; the kernels alone, the straightforward listing
and the floor are the build's own benchmark programs (bench/CMakeLists.txt),
built with the same flags.

Usage: bench/bench.py [BUILD_DIR]   (default: build, as made by the README)
"""
import fcntl
import filecmp
import glob
import os
import shlex
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
sys.dont_write_bytecode = True  # none into the sources
import wine  # noqa: E402 (the tests' own, beside them)

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
PAIRS = 7
# The rows against the floor look for a few per cent: more pairs.
FLOOR_PAIRS = 11
STARTS = 200  # runs of the 1 KB case in each timing, so that one timing is not all noise
CAT = "cat file-input.txt file-input.txt"
WINDOWS_TYPE = shlex.join(wine.command("cmd", "/c", "type", "file-input.txt", "file-input.txt"))
# What a user would run instead to read a UTF-16 file twice as UTF-8.
ICONV_TWICE = ("{ iconv -f UTF-16 -t UTF-8 file-input.txt; "
               "iconv -f UTF-16 -t UTF-8 file-input.txt; }")
DESTINATIONS = {
    "pipe": "{} | cat >/dev/null",
    "regular file": "{} >listing.txt",
    "/dev/null": "{} >/dev/null",
}
HEADERS = "/usr/include"
WINDOWS_INPUT = 2 * 1000 * 1000


def wall_seconds(command, directory, environment=None):
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], cwd=directory, check=True, env=environment)
    return time.perf_counter() - start


def paired_times(ours, theirs, directory, environment=None, pairs=PAIRS):
    """The wall times of both commands, pair by pair, after one untimed run
    of each. The previous listing is deleted before each run, untimed, so
    that a run into a regular file does not pay for truncating the last
    run's."""
    def timed(command):
        listing = os.path.join(directory, "listing.txt")
        if os.path.exists(listing):
            os.remove(listing)
        return wall_seconds(command, directory, environment)

    timed(ours)
    timed(theirs)
    return [(timed(ours), timed(theirs)) for _ in range(pairs)]


def paired(ours, theirs, directory, environment=None):
    """Median wall times of both commands and the median of the ratios."""
    pairs = paired_times(ours, theirs, directory, environment)
    return (statistics.median(a for a, _ in pairs), statistics.median(b for _, b in pairs),
            statistics.median(a / b for a, b in pairs))


def prose():
    """The sample text, as one round of the prose corpus."""
    with open(os.path.join(ROOT, "sample", "file-input.txt"), "rb") as sample:
        text = sample.read()
    yield text * (1000000 // len(text) + 1)


def headers():
    """Every regular file under /usr/include (links left out, which would
    repeat a file), in sorted path order, as one round of the indented
    corpus, a file at a time."""
    paths = sorted(os.path.join(folder, name)
                   for folder, _, names in os.walk(HEADERS) for name in names)
    for path in paths:
        if os.path.isfile(path) and not os.path.islink(path):
            with open(path, "rb") as header:
                yield header.read()


def prose_utf16():
    """The sample text as Windows PowerShell saves it, UTF-16 little-endian
    with CR LF lines, as one round of the UTF-16 corpus; its mark is the
    file's, written once."""
    with open(os.path.join(ROOT, "sample", "file-input.txt"), encoding="utf-8") as sample:
        text = sample.read().replace("\n", "\r\n").encode("utf-16-le")
    yield text * (1000000 // len(text) + 1)


def write_input(directory, size, corpus, mark=b""):
    """file-input.txt of `size` bytes, the mark and then the corpus's rounds
    over and over, written a piece at a time: a large buffer held here would
    not free the memory for the runs."""
    with open(os.path.join(directory, "file-input.txt"), "wb") as big:
        big.write(mark)
        written = len(mark)
        while written < size:
            for piece in corpus():
                big.write(piece[:size - written])
                written += min(len(piece), size - written)
                if written == size:
                    break
    subprocess.run(["cat", "file-input.txt"], cwd=directory, check=True,
                   stdout=subprocess.DEVNULL)  # into the page cache


def print_row(corpus, size, destination, ours_seconds, cat_seconds, ratio):
    print(f"{corpus:8} {size:8} {destination:13} {ours_seconds:8.4f} s  {cat_seconds:8.4f} s  "
          f"{ratio:6.2f}", flush=True)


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


def built(*path):
    """A program of the build, in a single-config or a Release build."""
    *folders, name = path
    for candidate in (os.path.join(BUILD, *folders, name),
                      os.path.join(BUILD, *folders, "Release", name)):
        if os.access(candidate, os.X_OK):
            return candidate
    sys.exit(f"no {os.path.join(*path)} in {BUILD}: build first (see the README)")


def kernel_speeds(kernel_speed, kernel_pass, directory, second=None):
    """The benchmark program's figures for each kernel that this processor
    runs, in GB/s; what `second` names after a second figure."""
    lines = subprocess.run([kernel_speed, kernel_pass, "file-input.txt"], cwd=directory,
                           check=True, capture_output=True, text=True).stdout.splitlines()
    speeds = []
    for line in lines:
        name, first, *rest = line.split()
        speeds.append(f"{name} {float(first):.1f} GB/s" +
                      "".join(f" ({float(figure):.1f} {second})" for figure in rest))
    return ", ".join(speeds)


def windows_textdump():
    """The Windows program as packaged by the build, if it was built."""
    found = glob.glob(os.path.join(BUILD, "windows", "*-windows-x86_64", "textdump.exe"))
    return found[0] if found else None


def measure_windows(directory):
    """The Windows program on 2 MB of prose into /dev/null, against the
    Windows `type` of the file twice, both under Wine as the tests start it,
    in the build's Wine prefix with one Wine server kept running for all the
    runs."""
    program = windows_textdump()
    if program is None or not wine.available():
        print("Wine, 2 MB of prose into /dev/null: not measured, no Windows build or no Wine",
              flush=True)
        return
    prefix = os.path.join(BUILD, "wine-prefix")
    wine.start_server(prefix)
    try:
        write_input(directory, WINDOWS_INPUT, prose)
        # type names each file on standard error as it goes.
        ours, theirs, ratio = paired(f"{shlex.join(wine.command(program))} >/dev/null",
                                     f"{WINDOWS_TYPE} >/dev/null 2>&1", directory,
                                     wine.environment(prefix))
        print(f"Wine, 2 MB of prose into /dev/null: textdump.exe {ours:.3f} s, "
              f"cmd /c type {theirs:.3f} s, ratio {ratio:.2f}", flush=True)
    finally:
        wine.stop_server(prefix)


def utf16_floor():
    """The floor of a UTF-16 listing, built on x86-64 Linux only."""
    for candidate in (os.path.join(BUILD, "bench", "utf16_floor"),
                      os.path.join(BUILD, "bench", "Release", "utf16_floor")):
        if os.access(candidate, os.X_OK):
            return candidate
    return None


def measure_utf16(directory, textdump, kernel_speed):
    """The prose as Windows PowerShell saves it: at 200 MB, textdump against
    `iconv` of the file twice and the kernels of its ASCII step; then
    textdump against the floor of its listing, 200 MB and 2 GB into each
    destination, with the lowest and highest ratio of the pairs."""
    utf16_directory = os.path.join(directory, "utf-16")
    os.mkdir(utf16_directory)
    floor = utf16_floor()
    if floor is None or not processor_runs_avx2():
        floor = None
        print("UTF-16 against its floor: not measured, the floor needs x86-64 Linux with AVX2",
              flush=True)
    for size, label in ((200 * 1000 * 1000, "200 MB"), (2000 * 1000 * 1000, "2 GB")):
        write_input(utf16_directory, size, prose_utf16, mark=b"\xff\xfe")
        if label == "200 MB":
            print(f"UTF-16 prose, textdump against `{ICONV_TWICE}`:")
            print_row("UTF-16", label, "pipe",
                      *paired(DESTINATIONS["pipe"].format(textdump),
                              DESTINATIONS["pipe"].format(ICONV_TWICE), utf16_directory))
            print("UTF-16 ASCII step alone, in cache  " +
                  kernel_speeds(kernel_speed, "utf16-ascii", utf16_directory,
                                "with CR and U+001A stopping it"), flush=True)
        if floor is None:
            break
        measure_against_floor(textdump, floor, utf16_directory, label)
    os.remove(os.path.join(utf16_directory, "file-input.txt"))


def measure_against_floor(textdump, floor, directory, label):
    """A row for each destination; the listings compared first, at 200 MB."""
    if label == "200 MB":
        same_listing(textdump, floor, directory)
        print(f"UTF-16 prose, textdump against its floor (bench/utf16_floor.cpp): wall time, "
              f"median of {FLOOR_PAIRS} interleaved pairs")
        print("input    output          textdump       floor    ratio   lowest-highest",
              flush=True)
    for destination, form in DESTINATIONS.items():
        pairs = paired_times(form.format(textdump), form.format(floor), directory,
                             pairs=FLOOR_PAIRS)
        ratios = [a / b for a, b in pairs]
        print(f"{label:8} {destination:13} {statistics.median(a for a, _ in pairs):8.4f} s  "
              f"{statistics.median(b for _, b in pairs):8.4f} s  "
              f"{statistics.median(ratios):6.2f}   {min(ratios):.2f}-{max(ratios):.2f}",
              flush=True)


def processor_runs_avx2():
    """Whether this processor has AVX2, which the floor assumes (Linux)."""
    with open("/proc/cpuinfo") as cpuinfo:
        return any(line.startswith("flags") and "avx2" in line.split() for line in cpuinfo)


def same_listing(textdump, floor, directory):
    """Whether the floor lists the file as textdump does, byte for byte: else
    it would not be the same job."""
    listings = []
    for program, name in ((textdump, "textdump.txt"), (floor, "floor.txt")):
        listings.append(os.path.join(directory, name))
        with open(listings[-1], "wb") as listing:
            subprocess.run([program], cwd=directory, check=True, stdout=listing)
    same = filecmp.cmp(*listings, shallow=False)
    for listing in listings:
        os.remove(listing)
    if not same:
        sys.exit("the floor's listing differs from textdump's")


def main():
    textdump = built("textdump")
    straightforward = built("bench", "straightforward_listing")
    kernel_speed = built("bench", "kernel_speed")
    # On tmpfs where there is one, so that the regular-file row measures the
    # programs rather than the disk.
    memory_file_system = "/dev/shm" if os.path.isdir("/dev/shm") else None
    with tempfile.TemporaryDirectory(dir=memory_file_system) as directory:
        corpora = {"prose": (prose, DESTINATIONS), "headers": (headers, ("pipe", "/dev/null"))}
        for corpus, (rounds, _) in corpora.items():
            os.mkdir(os.path.join(directory, corpus))
            write_input(os.path.join(directory, corpus), 200 * 1000 * 1000, rounds)

        print(f"textdump against `{CAT}`: wall time, median of {PAIRS} interleaved pairs")
        print("corpus   input    output          textdump         cat    ratio", flush=True)
        for corpus, (_, destinations) in corpora.items():
            for destination in destinations:
                form = DESTINATIONS[destination]
                print_row(corpus, "200 MB", destination,
                          *paired(form.format(textdump), form.format(CAT),
                                  os.path.join(directory, corpus)))
        write_input(directory, 1000, prose)
        loop = f"i=0; while [ $i -lt {STARTS} ]; do {{}} >/dev/null; i=$((i + 1)); done"
        ours, cat, ratio = paired(loop.format(textdump), loop.format(CAT), directory)
        print_row("prose", "1 KB", "/dev/null", ours / STARTS, cat / STARTS, ratio)
        print(f"(the 1 KB times are for one run, from {STARTS} runs in each timing)", flush=True)
        resident = {"1 KB": peak_resident_kib(textdump, directory)}

        prose_directory = os.path.join(directory, "prose")
        straightforward_seconds, pipe_seconds, _ = paired(
            DESTINATIONS["pipe"].format(straightforward), DESTINATIONS["pipe"].format(textdump),
            prose_directory)
        print(f"fscanf/fgets listing into a pipe  {straightforward_seconds:7.3f} s   "
              f"{straightforward_seconds / pipe_seconds:5.1f} x textdump", flush=True)
        for corpus in corpora:
            print(f"word pass alone, in memory, {corpus:8} " +
                  kernel_speeds(kernel_speed, "word-pass", os.path.join(directory, corpus)),
                  flush=True)

        resident["200 MB"] = peak_resident_kib(textdump, prose_directory)
        for corpus in corpora:
            os.remove(os.path.join(directory, corpus, "file-input.txt"))
        with tempfile.TemporaryDirectory() as large:  # on disk, not in memory
            write_input(large, 2000 * 1000 * 1000, prose)
            resident["2 GB"] = peak_resident_kib(textdump, large)
        print("textdump peak resident set        " +
              ", ".join(f"{size} {kib / 1024:.2f} MiB" for size, kib in resident.items()),
              flush=True)

        measure_windows(directory)

        measure_utf16(directory, textdump, kernel_speed)


if __name__ == "__main__":
    main()
