#!/usr/bin/env python3
"""Wine for the Windows programs on Linux: the one place that starts it, for
the tests and the benchmark. tests/CMakeLists.txt says why it is started so.

    wine.py start-server PREFIX    Wine's server for the prefix, made if new
    wine.py stop-server PREFIX     no Wine server left on the prefix
    wine.py run PREFIX -- PROGRAM [ARGUMENT...]
                                   the Windows program under Wine, with this
                                   process's standard handles and status
"""

import argparse
import fcntl
import os
import pty
import shutil
import struct
import subprocess
import sys
import termios

# What a Windows test prints and exits with when it cannot run here.
SKIPPED = 77


class Unavailable(Exception):
    """What a Windows test needs and this machine lacks, as advice."""


def environment(prefix, display=None, locale="C.UTF-8", locale_path=None):
    """This process's environment less the caller's locale and Wine
    settings: the prefix, no debug output, no dialogs, no display unless
    given, and a locale of the caller's choosing, C.UTF-8 by default."""
    settings = {
        name: value
        for name, value in os.environ.items()
        if not name.startswith(("LC_", "LANG", "WINE")) and name not in ("LOCPATH", "DISPLAY")
    }
    settings.update(
        WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=", LANG=locale
    )
    if display:
        settings["DISPLAY"] = display
    if locale_path:
        settings["LOCPATH"] = locale_path
    return settings


def command(*arguments):
    """The command line of a Windows program under Wine, address
    randomization off where setarch is at hand."""
    if shutil.which("setarch"):
        return ["setarch", "-R", "wine", *arguments]
    return ["wine", *arguments]


def start(prefix, arguments, display=None, locale="C.UTF-8", locale_path=None,
          stdin=subprocess.DEVNULL, **handles):
    """Starts a Windows program under Wine, `arguments` its command line,
    in environment()'s settings, with standard input from NUL unless given;
    `handles` are subprocess.Popen's: stdout, stderr, cwd and the like."""
    return subprocess.Popen(
        command(*arguments),
        env=environment(prefix, display, locale, locale_path),
        stdin=stdin,
        **handles,
    )


def start_at_terminal(prefix, arguments, rows=None, columns=None, **options):
    """Starts a Windows program as start() does, in a session of its own,
    with standard input, output and error on a new pseudo-terminal of
    `rows` and `columns` if given. Returns the process and the terminal's
    controller, which the caller closes."""
    controller, terminal = pty.openpty()
    if rows and columns:
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
    try:
        process = start(prefix, arguments, stdin=terminal, stdout=terminal, stderr=terminal,
                        start_new_session=True, **options)
    finally:
        os.close(terminal)
    return process, controller


def run(prefix, arguments, **options):
    """Runs a Windows program as start() starts it, to its end: its status,
    and the output that it was asked for with PIPE."""
    with start(prefix, arguments, **options) as process:
        output, errors = process.communicate()
    return subprocess.CompletedProcess(process.args, process.returncode, output, errors)


def windows_path(prefix, path):
    """The path under which Windows programs see this Linux path."""
    found = run(prefix, ["winepath", "-w", path], stdout=subprocess.PIPE)
    return found.stdout.decode().strip()


def start_server(prefix, display=None):
    """Wine's server for the prefix, the prefix made if new, and Wine's
    system processes started, their output into PREFIX.log; a server left
    running on the prefix is stopped first. Raises RuntimeError, with the
    log, if Wine does not start."""
    os.makedirs(prefix, exist_ok=True)
    stop_server(prefix)
    settings = environment(prefix, display)
    quiet = dict(env=settings, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    if subprocess.run(["wineserver", "-p"], **quiet).returncode != 0:
        raise RuntimeError(f"Wine's server did not start on {prefix}")
    log_path = prefix.rstrip("/") + ".log"
    with open(log_path, "wb") as log:
        booted = subprocess.run(command("wineboot", "--init"), env=settings,
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    if booted.returncode != 0:
        with open(log_path, encoding="utf-8", errors="replace") as log:
            raise RuntimeError(f"Wine did not start on {prefix}:\n{log.read()}")


def stop_server(prefix):
    """Stops the prefix's server, if one runs, and waits for its end."""
    settings = environment(prefix)
    for option in "-k", "-w":
        subprocess.run(["wineserver", option], env=settings, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def windows_test(description, main, *needs):
    """The exit status of a test of the Windows programs under Wine: main's,
    given the test's command line, or SKIPPED with the reason printed where
    the Windows build, Wine, or what one of `needs` checks for is missing.
    The command line: --work, a directory of the test's own; --wine-prefix;
    --textdump and --textsave, the programs; --unavailable, why the Windows
    build cannot be tested here."""
    parser = argparse.ArgumentParser(description=description.splitlines()[0])
    parser.add_argument("--work", required=True, help="a directory of this test's own")
    parser.add_argument("--wine-prefix", required=True, help="the Wine prefix")
    parser.add_argument("--textdump", help="the Windows textdump.exe")
    parser.add_argument("--textsave", help="the Windows textsave.exe")
    parser.add_argument("--unavailable", help="why the Windows build cannot be tested here")
    arguments = parser.parse_args()
    try:
        if arguments.unavailable:
            raise Unavailable(arguments.unavailable)
        if not available():
            raise Unavailable("Wine is missing: apt-get install wine wine64")
        for need in needs:
            need()
    except Unavailable as reason:
        print(f"skipped: {reason}")
        return SKIPPED
    os.makedirs(arguments.work, exist_ok=True)
    return main(arguments)


def available():
    """Whether Wine is installed."""
    return bool(shutil.which("wine") and shutil.which("wineserver"))


def main(arguments):
    if len(arguments) >= 4 and arguments[0] == "run" and arguments[2] == "--":
        program = command(*arguments[3:])
        os.execvpe(program[0], program, environment(arguments[1]))
    if len(arguments) == 2 and arguments[0] == "start-server":
        start_server(arguments[1])
        return 0
    if len(arguments) == 2 and arguments[0] == "stop-server":
        stop_server(arguments[1])
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except RuntimeError as failure:
        sys.exit(str(failure))
