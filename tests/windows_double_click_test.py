"""The Windows programs started as a double click in Explorer starts them,
under Wine on a virtual display: a console of their own, in a window that
closes as they end. Such a window must stay until a key whenever it shows
something (a listing, a failure), and the key must end the program with
its exit status; a run that shows nothing must end by itself. Typed at a
command prompt in such a window, the programs share the prompt's console,
which stays: nothing may wait. At a Unix terminal the console is the
program's own too, in a window that exists but is never shown: there
nothing may wait either.

"wine start /unix" starts a program as Explorer does, in the program's own
folder, so each case copies the programs into a folder of its own. The
test starts its own X server (Xvfb) and types with xdotool; it runs in a
Wine session of its own, in a prefix that no other session uses meanwhile.

Exit status: 0 when every case passed, 1 when one failed, 77 when the test
cannot run here (the reason is printed).
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

import wine
from wine import Unavailable

# How long a window that must wait is watched before the key: longer than
# any of these runs takes to end by itself.
WATCHED_SECONDS = 3

# A run that has not ended this long after its key, or by itself, never will.
ENDING_SECONDS = 20

SAMPLE = "Il mio primo file:\nperché la città è bella.\n"


class Case:
    """A run of one program in a folder of its own: its name, the files the
    folder holds beside the programs (None: a folder in the file's place),
    whether its window must wait for a key, the exit status it must end
    with, and whether it is typed at a command prompt in the window rather
    than double-clicked."""

    def __init__(self, name, program, files, waits, status, at_prompt=False):
        self.name, self.program, self.files = name, program, files
        self.waits, self.status, self.at_prompt = waits, status, at_prompt


LISTING = {"file-input.txt": SAMPLE}
UNCREATABLE = {"file-output.txt": None}

DOUBLE_CLICKED = (
    Case("textdump listing a file", "textdump.exe", LISTING, True, 0),
    Case("textdump without its file", "textdump.exe", {}, True, 1),
    Case("textsave that cannot create its file", "textsave.exe", UNCREATABLE, True, 1),
    Case("textsave writing its file", "textsave.exe", {}, False, 0),
    Case("textdump at a command prompt", "textdump.exe", LISTING, False, 0, at_prompt=True),
    Case("textsave at a command prompt", "textsave.exe", UNCREATABLE, False, 1, at_prompt=True),
)

AT_A_TERMINAL = (
    Case("textdump listing a file", "textdump.exe", LISTING, False, 0),
    Case("textsave that cannot create its file", "textsave.exe", UNCREATABLE, False, 1),
)


class Session:
    """An X server of the test's own and a Wine session on it."""

    def __init__(self, prefix, xvfb, xdotool):
        self.prefix, self.xdotool = prefix, xdotool
        # Xvfb picks a display that no other server uses and says which.
        reading, writing = os.pipe()
        self.display = subprocess.Popen(
            [xvfb, "-displayfd", str(writing), "-nolisten", "tcp", "-screen", "0", "1024x768x24"],
            pass_fds=(writing,),
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(writing)
        with os.fdopen(reading) as display_number:
            number = display_number.readline().strip()
        if not number:
            self.display.kill()
            raise RuntimeError("Xvfb did not start")
        self.display_name = f":{number}"

    def start(self):
        wine.start_server(self.prefix, self.display_name)

    def stop(self):
        wine.stop_server(self.prefix)
        self.display.terminate()
        self.display.wait()

    def start_program(self, arguments, **handles):
        return wine.start(self.prefix, arguments, display=self.display_name, **handles)

    def x_tool(self, *arguments):
        return subprocess.run(
            [self.xdotool, *arguments],
            env=dict(os.environ, DISPLAY=self.display_name),
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
        )

    def launch(self, folder, case):
        """Starts the case's program as a double click does, or at a command
        prompt in a window of its own that closes as the prompt ends."""
        if case.at_prompt:
            command = ["start", "/wait", "cmd.exe", "/c", case.program]
        else:
            command = ["start", "/wait", "/unix", os.path.join(folder, case.program)]
        return self.start_program(
            command,
            cwd=folder,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )

    def shown_window(self, folder, program):
        """The shown window whose title is this program in this folder, if
        there is one: the console's window bears the program's path."""
        found = self.x_tool("search", "--onlyvisible", "--name", os.path.basename(folder))
        for window in found.stdout.split():
            title = self.x_tool("getwindowname", window).stdout.rstrip("\n")
            if title.endswith(f"\\{os.path.basename(folder)}\\{program}"):
                return window
        return None

    # With no window manager, Wine takes a window for the active one only
    # when it is clicked; the key then goes to it.
    def activate(self, window):
        self.x_tool("windowraise", window)
        self.x_tool("windowfocus", "--sync", window)
        self.x_tool("mousemove", "--window", window, "100", "100")
        self.x_tool("click", "1")

    def press_key(self):
        self.x_tool("key", "x")


def prepare(case, programs, work):
    folder = tempfile.mkdtemp(dir=work)
    for program in "textdump.exe", "textsave.exe":
        shutil.copy(programs[program], folder)
    for name, text in case.files.items():
        if text is None:
            os.mkdir(os.path.join(folder, name))
        else:
            with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\r\n") as file:
                file.write(text)
    return folder


def ended(process, seconds):
    try:
        process.wait(timeout=seconds)
        return True
    except subprocess.TimeoutExpired:
        return False


def check_double_clicked(session, programs, work):
    """Starts every case at once, watches them, then presses each waiting
    window's key. Returns each case's failures."""
    runs = []
    for case in DOUBLE_CLICKED:
        folder = prepare(case, programs, work)
        runs.append((case, folder, session.launch(folder, case)))
    time.sleep(WATCHED_SECONDS)
    outcomes = []
    for case, folder, process in runs:
        failures = []
        window = session.shown_window(folder, case.program)
        if case.waits:
            if process.poll() is not None:
                failures.append(f"ended by itself, with status {process.returncode}")
            elif window is None:
                failures.append("still running, but its window is not shown")
            else:
                session.activate(window)
                if ended(process, 0.5):
                    failures.append("a click ended it, with no key")
                else:
                    session.press_key()
                    if not ended(process, ENDING_SECONDS):
                        failures.append("a key did not end it")
        elif not ended(process, ENDING_SECONDS - WATCHED_SECONDS):
            failures.append("it waits for a key")
        if process.poll() is None:
            process.kill()
            process.wait()
        elif process.returncode != case.status:
            failures.append(f"exit status {process.returncode}, not {case.status}")
        if case.files.get("file-input.txt") is not None:
            with open(os.path.join(folder, "file-input.txt"), encoding="utf-8", newline="") as file:
                if file.read() != case.files["file-input.txt"].replace("\n", "\r\n"):
                    failures.append("file-input.txt changed")
        outcomes.append((case.name if case.at_prompt else f"double-clicked: {case.name}", failures))
    return outcomes


def check_at_terminal(session, programs, work, case):
    """Runs the case with standard input, output and error on a
    pseudo-terminal, reading what the console host draws until the
    terminal's end. Returns its failures."""
    folder = prepare(case, programs, work)
    process, controller = wine.start_at_terminal(
        session.prefix, [os.path.join(folder, case.program)], display=session.display_name,
        cwd=folder)
    deadline = time.monotonic() + ENDING_SECONDS
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([controller], [], [], deadline - time.monotonic())
            try:
                if ready and not os.read(controller, 65536):
                    break
            except OSError:  # every other end of the terminal is closed
                break
    finally:
        os.close(controller)
    if not ended(process, max(deadline - time.monotonic(), 0)):
        process.kill()
        process.wait()
        return ["it waits at a Unix terminal"]
    if process.returncode != case.status:
        return [f"exit status {process.returncode}, not {case.status}"]
    return []


def main(arguments):
    programs = {"textdump.exe": arguments.textdump, "textsave.exe": arguments.textsave}
    work = os.path.abspath(arguments.work)
    cases_work = os.path.join(work, "cases")
    shutil.rmtree(cases_work, ignore_errors=True)
    os.makedirs(cases_work)
    session = Session(arguments.wine_prefix, shutil.which("Xvfb"), shutil.which("xdotool"))
    try:
        session.start()
        outcomes = check_double_clicked(session, programs, cases_work)
        for case in AT_A_TERMINAL:
            failures = check_at_terminal(session, programs, cases_work, case)
            outcomes.append((f"at a Unix terminal: {case.name}", failures))
    finally:
        session.stop()
    for name, failures in outcomes:
        print(f"{'FAILED' if failures else 'passed'}: {name}")
        for failure in failures:
            print(f"  {failure}")
    return 0 if all(not failures for _, failures in outcomes) else 1


def needs_a_display():
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        raise Unavailable(
            "the double-click cases need Xvfb and xdotool: apt-get install xvfb xdotool"
        )


if __name__ == "__main__":
    sys.exit(wine.windows_test(__doc__, main, needs_a_display))
