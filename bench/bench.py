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
input excepted. Last, 200 MB of the prose in UTF-16, as Windows PowerShell
saves it, into a pipe against `cat` of that file, and each kernel of the
UTF-16 ASCII step alone in memory on it.

textdump is run as built; the kernels alone and the straightforward listing
are the build's own benchmark programs (bench/CMakeLists.txt), built with
the same flags.

Usage: bench/bench.py [BUILD_DIR]   (default: build, as made by the README)
"""
import fcntl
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
STARTS = 200  # runs of the 1 KB case in each timing, so that one timing is not all noise
CAT = "cat file-input.txt file-input.txt"
WINDOWS_TYPE = shlex.join(wine.command("cmd", "/c", "type", "file-input.txt", "file-input.txt"))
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


def paired(ours, theirs, directory, environment=None):
    """Median wall times of both commands and the median of the ratios. The
    previous listing is deleted before each run, untimed, so that a run into
    a regular file does not pay for truncating the last run's."""
    def timed(command):
        listing = os.path.join(directory, "listing.txt")
        if os.path.exists(listing):
            os.remove(listing)
        return wall_seconds(command, directory, environment)

    timed(ours)
    timed(theirs)
    pairs = [(timed(ours), timed(theirs)) for _ in range(PAIRS)]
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

        utf16_directory = os.path.join(directory, "utf-16")
        os.mkdir(utf16_directory)
        write_input(utf16_directory, 200 * 1000 * 1000, prose_utf16, mark=b"\xff\xfe")
        print_row("UTF-16", "200 MB", "pipe",
                  *paired(DESTINATIONS["pipe"].format(textdump), DESTINATIONS["pipe"].format(CAT),
                          utf16_directory))
        print("UTF-16 ASCII step alone, in memory  " +
              kernel_speeds(kernel_speed, "utf16-ascii", utf16_directory,
                            "with CR and U+001A stopping it"), flush=True)


if __name__ == "__main__":
    main()
