"""The Windows textdump at a console, under Wine: what a person sees there.

The rules of the console's text are tested in-process (console_text_test);
here a few cases show that a real console, at each code page, shows that
text: Italian accents, a 1252 file's €, the glyphs of controls, a character
cut by textdump's read block, and the pause.

Wine treats a pseudo-terminal on standard output as a console, and its
console host draws the screen onto the terminal as UTF-8. The drawing is
not the program's bytes (it hides and shows the cursor, moves it over
blanks), so it is rendered by a terminal emulator (pyte) and its lines are
compared with those that a person must see. Nothing in the file may drive
the terminal: no title, no colour, none of the file's control sequences in
the drawing. The same inputs with standard output a pipe, a file and NUL
must give the bytes of the run-time's text stream, unchanged.

The console's code page follows the locale that each Windows program
starts in, as does the language of Wine's pause: one Wine session of the
test's own, in a Wine prefix that no other session uses meanwhile, runs every
case under C.UTF-8 (code page 437) and under an Italian locale built here
(code page 850), the cases side by side.

Exit status: 0 when every case passed, 1 when one failed, 77 when the test,
or its code page 850, cannot run here (the reason is printed).
"""

import concurrent.futures
import math
import multiprocessing
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile

import wine
from wine import SKIPPED, Unavailable

try:
    import pyte
except ImportError:
    pyte = None

# Wide enough for every line of the small cases; the long ones wrap.
COLUMNS, ROWS = 160, 50

# A run that draws nothing for this long has stopped, not slowed down.
SILENCE_SECONDS = 60

# Where textdump's block size is given, which this test reads rather than
# copies, so that its long cases stay cut by the block whatever its size.
TEXT_READER_HEADER = os.path.join(
    os.path.dirname(os.path.abspath(__file__)), os.pardir, "textdump", "text_reader.h"
)

# A row or a listing is shown around its first difference, this many
# characters either side.
CONTEXT = 24

RULER = "-" * 65

# What the console shows for each C0 control: the classic console's glyphs
# (code page 437's), NUL as a blank; tab and line feed act as they do.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘\t\n♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"

# Control sequences that only a file can have put in the drawing: Wine's
# console host draws with none of them.
FILE_CONTROLS = (
    b"\x1b]",
    b"\x1b[2J",
    b"\x1b[31m",
    b"\x07",
    b"\x08",
    b"\xc2\x9b",
    b"\xc2\x9c",
    b"\xc2\x9d",
)


# What Wine's pause shows in the locale of each code page.
PAUSE_PROMPTS = {
    437: "Press any key to continue... ",
    850: "Premere un tasto qualsiasi per continuare... ",
}


class ScrollbackScreen(pyte.Screen if pyte else object):
    """A screen that keeps the rows scrolled off its top. pyte's own
    HistoryScreen wraps every attribute lookup to page through its history,
    which takes most of the time of a long drawing."""

    def __init__(self, columns, lines):
        super().__init__(columns, lines)
        self.scrolled_off = []

    def index(self):
        top, bottom = self.margins or pyte.screens.Margins(0, self.lines - 1)
        if self.cursor.y == bottom:
            self.scrolled_off.append(self.buffer[top])
        super().index()


def listing(text):
    """textdump's listing of a file of this text: its words, each followed by
    one blank, then the text itself."""
    words = "".join(word + " " for word in re.split(r"[ \t\n\v\f\r]+", text) if word)
    return (
        f"Lettura del file parola per parola:\n{RULER}\n{words}\n{RULER}\n\n"
        f"Lettura del file riga per riga:\n{RULER}\n{text}\n{RULER}\n\n"
    )


def as_read(data):
    """What a text stream of the Windows run-time reads from a file of these
    bytes: CR LF as LF, nothing from Ctrl-Z on."""
    return data.split(b"\x1a")[0].replace(b"\r\n", b"\n")


def file_text(data):
    """The bytes of the text that textdump lists for a file of these bytes: a
    file that begins with a UTF-16 byte-order mark is its text in UTF-8."""
    byte_orders = {b"\xff\xfe": "utf-16-le", b"\xfe\xff": "utf-16-be"}
    if data[:2] in byte_orders:
        return data[2:].decode(byte_orders[data[:2]], errors="replace").encode()
    return data


def redirected_bytes(data):
    """The listing's bytes as the text stream writes them: each LF as CR LF."""
    text = as_read(file_text(data)).decode("latin-1")
    return listing(text).encode("latin-1").replace(b"\n", b"\r\n")


def shown(text):
    """The characters that the console is handed for this text: each control
    as the glyph that stands for it, DEL as ⌂, a C1 control as U+FFFD."""

    def glyph(character):
        code = ord(character)
        if code < 0x20:
            return CONTROL_GLYPHS[code]
        if code == 0x7F:
            return "⌂"
        return "\ufffd" if 0x80 <= code < 0xA0 else character

    return "".join(map(glyph, text))


def drawn(text):
    """The rows that a console of COLUMNS columns shows for this text, trailing
    blanks removed: a line wraps at the edge. Wine's console draws each half
    of a surrogate pair as U+FFFD."""
    rows, row, column = [], [], 0
    for character in text:
        if character == "\n":
            rows.append(row)
            row, column = [], 0
        else:
            for cell in "\ufffd\ufffd" if ord(character) > 0xFFFF else character:
                if column == COLUMNS:
                    rows.append(row)
                    row, column = [], 0
                if column < len(row):
                    row[column] = cell
                else:
                    row.append(cell)
                column += 1
    rows.append(row)
    return without_trailing_blanks("".join(row) for row in rows)


def without_trailing_blanks(rows):
    rows = [row.rstrip(" ") for row in rows]
    while rows and rows[-1] == "":
        rows.pop()
    return rows


def text_block_size():
    """textdump reads its file in blocks of this size, and writes each block's
    words and lines with one write."""
    with open(TEXT_READER_HEADER, encoding="utf-8") as header:
        found = re.search(r"constexpr std::size_t text_block_size = ([\d\s*]+);", header.read())
    if found is None:
        raise RuntimeError(f"{TEXT_READER_HEADER} gives text_block_size in no form known here")
    return math.prod(int(factor) for factor in found.group(1).split("*"))


def cut_by_read_block(block_size, character, bytes_in_first_block):
    """Italian text of a little more than one read block, in which the block
    ends after the first bytes of `character`: both passes then write the
    character's sequence in two writes. On the console the long text is also
    handed over in many pieces of the console writer's own size."""
    phrase = "perché città più caffè – 2 € l’una 𝐀 così"
    text, size, number = "", 0, 0
    while size < block_size - 200:
        line = f"{number:04d} {phrase}\n"
        text += line
        size += len(line.encode())
        number += 1
    padding = block_size - size - bytes_in_first_block
    text += "x" * padding + character + "fine\n"
    for number in range(20):
        text += f"dopo {number:02d} {phrase}\n"
    return text


def cases(block_size):
    """Each case's name, the file's bytes (None: no file) and the file's text
    as a person must see it. Wine's own run-time already happens to show é,
    à and è of a 1252 file right; €, – and ’ (0x80, 0x96, 0x92) do not."""
    accented = "Perché la città è più bella\nquando il caffè è già pronto?\n"
    yield "UTF-8 with accents", accented.encode(), accented
    windows_1252 = "Il caffè costa 2 € – è l’ultimo, perché sì.\n"
    yield "Windows-1252", windows_1252.encode("cp1252"), windows_1252
    # Obeyed, these would clear the screen, colour the rest, set the window's
    # title, and hide the file's own text behind other text; Ctrl-Z ends
    # what the text stream reads.
    controls = (
        b"schermo \x1b[2J\x1b[H pulito, \x1b[31mROSSO\x1b[0m normale\n"
        b"titolo \x1b]0;TITOLO DEL FILE\x07 dopo il titolo\n"
        b"C1: \xc2\x9b31m CSI, \xc2\x9d0;OSC \xc2\x9c ST, \xc2\x80 e \xc2\x9f\n"
        b"innocente\rMALE\n"
        b"testo\x08\x08\x08\x08\x08COPRE\n"
        + bytes(byte for byte in range(0x20) if byte not in (0x09, 0x0A, 0x1A))
        + b"\x7f\n"
        b"fine del file\n"
        b"\x1adopo Ctrl-Z\n"
    )
    yield "control characters", controls, as_read(controls).decode()
    for character, bytes_in_first_block in ("€", 2), ("𝐀", 1):
        text = cut_by_read_block(block_size, character, bytes_in_first_block)
        yield (
            f"{character} cut after {bytes_in_first_block} of its bytes by the read block",
            text.encode(),
            text,
        )
    yield "the open failure, then the pause", None, None


class Locale:
    """The locale that a Windows program starts in under Wine, which gives it
    its console's code page and the language of Wine's own messages."""

    def __init__(self, code_page, **settings):
        self.code_page = code_page
        self.settings = settings
        self.pause_prompt = PAUSE_PROMPTS[code_page]


class Session:
    """A Wine session of the test's own, in a Wine prefix that no other
    session uses meanwhile."""

    def __init__(self, prefix):
        self.prefix = prefix

    def start_at_terminal(self, locale, arguments, **handles):
        return wine.start_at_terminal(self.prefix, arguments, rows=ROWS, columns=COLUMNS,
                                      **locale.settings, **handles)

    def run(self, locale, *arguments, cwd, stdout=subprocess.DEVNULL):
        """A Windows program with standard input from NUL."""
        return wine.run(
            self.prefix,
            arguments,
            cwd=cwd,
            stdout=stdout,
            stderr=subprocess.PIPE,
            **locale.settings,
        )

    # Wine's desktop process, which a console's pause starts when none is
    # running, keeps the terminal of the program that started it open, as
    # Wine's system processes would, and ends a second after the session's
    # last program: a program that waits off the terminal keeps it for the
    # whole session.
    def start(self):
        """Starts the session; returns the program that keeps the desktop."""
        wine.start_server(self.prefix)
        return wine.start(
            self.prefix,
            ["cmd", "/c", "pause"],
            stdin=subprocess.PIPE,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )

    def stop(self, desktop_keeper):
        desktop_keeper.stdin.close()
        desktop_keeper.wait()
        wine.stop_server(self.prefix)


def build_italian_locale(work):
    locales = os.path.join(work, "locale")
    if not os.path.isfile(os.path.join(locales, "it_IT.UTF-8", "LC_CTYPE")):
        if shutil.which("localedef") is None or not os.path.exists("/usr/share/i18n/locales/it_IT"):
            raise Unavailable("code page 850 needs an Italian locale: apt-get install locales")
        os.makedirs(locales, exist_ok=True)
        subprocess.run(
            ["localedef", "-i", "it_IT", "-f", "UTF-8", os.path.join(locales, "it_IT.UTF-8")],
            capture_output=True,
        )
    if not os.path.isfile(os.path.join(locales, "it_IT.UTF-8", "LC_CTYPE")):
        raise RuntimeError("localedef did not build it_IT.UTF-8")
    return locales


def on_console(session, locale, command, directory, type_key_at=None):
    """Runs the program with standard input, output and error on a
    pseudo-terminal, reads the drawing until the terminal's end (the console
    host may still be drawing after the program has ended), pressing a key
    once `type_key_at` shows. Returns the exit status, the rendered rows and
    what the drawing made the terminal do beyond showing text."""
    process, controller = session.start_at_terminal(locale, command, cwd=directory)
    screen = ScrollbackScreen(COLUMNS, ROWS)
    stream = pyte.ByteStream(screen)
    key_typed = False
    drawings = []
    try:
        while True:
            ready, _, _ = select.select([controller], [], [], SILENCE_SECONDS)
            if not ready:
                process.kill()
                raise RuntimeError(f"nothing more was drawn for {SILENCE_SECONDS} s")
            try:
                drawing = os.read(controller, 65536)
            except OSError:  # every other end of the terminal is closed
                break
            if not drawing:
                break
            drawings.append(drawing)
            stream.feed(drawing)
            if type_key_at and not key_typed and any(type_key_at in row for row in screen.display):
                os.write(controller, b"\r")
                key_typed = True
    finally:
        os.close(controller)
    status = process.wait()
    scrolled_off = [
        "".join(row[column].data for column in range(COLUMNS)) for row in screen.scrolled_off
    ]
    rows = without_trailing_blanks(scrolled_off + screen.display)
    return status, rows, driven(screen, b"".join(drawings))


def driven(screen, drawing):
    """What the terminal was made to do beyond showing text: a window title,
    cells drawn other than plainly, control sequences that only a file has."""
    done = [f"the title {screen.title!r}"] if screen.title else []
    plain = ("default", "default", False, False, False)
    # A cell never drawn is plain.
    rows = screen.scrolled_off + [screen.buffer[row] for row in range(ROWS)]
    if any(
        (cell.fg, cell.bg, cell.bold, cell.reverse, cell.underscore) != plain
        for row in rows
        for cell in row.values()
    ):
        done.append("cells drawn in colour or highlighted")
    done += [f"{control!r} in the drawing" for control in FILE_CONTROLS if control in drawing]
    return done


def redirected(session, locale, program, directory, output_path):
    """Standard output to a pipe, to a file and to NUL: the exit status, the
    bytes written (none can be read back from NUL) and the standard error."""
    outcomes = {}
    piped = session.run(locale, program, cwd=directory, stdout=subprocess.PIPE)
    outcomes["a pipe"] = piped.returncode, piped.stdout, piped.stderr
    with open(output_path, "wb") as output:
        filed = session.run(locale, program, cwd=directory, stdout=output)
    with open(output_path, "rb") as output:
        outcomes["a file"] = filed.returncode, output.read(), filed.stderr
    # NUL is a character device, as a console is; only a console is shown text.
    to_nul = session.run(locale, "cmd", "/c", session.windows_textdump, ">", "NUL", cwd=directory)
    outcomes["NUL"] = to_nul.returncode, None, to_nul.stderr
    return outcomes


def around(text, at):
    """The text around `at`, that character in brackets."""
    before = ("..." if at > CONTEXT else "") + text[max(0, at - CONTEXT) : at]
    after = text[at + 1 : at + 1 + CONTEXT] + ("..." if len(text) > at + 1 + CONTEXT else "")
    return f"{before}[{text[at : at + 1]}]{after}"


def first_difference(shown, expected):
    """Where two strings, or two byte strings, first differ."""
    at = next((k for k, (a, b) in enumerate(zip(shown, expected)) if a != b), None)
    return min(len(shown), len(expected)) if at is None else at


def row_difference(rows, expected):
    """The first row that differs from what a person must see, each shortly."""
    for number, (got, wanted) in enumerate(zip(rows, expected)):
        if got != wanted:
            at = first_difference(got, wanted)
            return (
                f"row {number + 1}, column {at + 1}:\n"
                f"    shown    {around(got, at)!r}\n    expected {around(wanted, at)!r}"
            )
    if len(rows) > len(expected):
        return f"{len(rows)} rows shown, {len(expected)} expected; the first extra: " + repr(
            around(rows[len(expected)], 0)
        )
    return f"{len(rows)} rows shown, {len(expected)} expected; the first missing: " + repr(
        around(expected[len(rows)], 0)
    )


def byte_difference(written, expected):
    """The first byte that differs, the bytes around it in hex escapes."""
    at = first_difference(written, expected)
    written, expected = written.decode("latin-1"), expected.decode("latin-1")
    return (
        f"byte {at + 1} of {len(written)} ({len(expected)} expected):\n"
        f"    written  {ascii(around(written, at))}\n    expected {ascii(around(expected, at))}"
    )


def check_code_page(session, locale, work):
    # Only a console has a code page to show.
    _, rows, _ = on_console(session, locale, ["cmd", "/c", "chcp"], work)
    last_row = rows[-1] if rows else ""
    found = re.search(r"(\d+)$", last_row)
    if found is None or int(found.group(1)) != locale.code_page:
        raise RuntimeError(f"chcp shows {last_row[-80:]!r}, not code page {locale.code_page}")


def check_case(session, locale, textdump, work, data, text):
    """What went wrong with this case, if anything."""
    failures = []
    with tempfile.TemporaryDirectory(dir=work) as case:
        directory = os.path.join(case, "working-directory")
        os.mkdir(directory)
        if data is None:
            prompt = locale.pause_prompt.rstrip()
            expected_rows, expected_status = [" Impossibile aprire il file " + prompt], 1
            status, rows, done = on_console(
                session, locale, [textdump], directory, type_key_at=prompt
            )
        else:
            with open(os.path.join(directory, "file-input.txt"), "wb") as file_input:
                file_input.write(data)
            expected_rows, expected_status = drawn(shown(listing(text))), 0
            status, rows, done = on_console(session, locale, [textdump], directory)
            for where, (redirected_status, output, errors) in redirected(
                session, locale, textdump, directory, os.path.join(case, "standard-output")
            ).items():
                expected_bytes = redirected_bytes(data)
                if output is not None and output != expected_bytes:
                    failures.append(f"to {where}: {byte_difference(output, expected_bytes)}")
                if redirected_status != 0:
                    failures.append(
                        f"to {where}: exit status {redirected_status}, "
                        f"standard error {errors[:200]!r}"
                    )
        if rows != expected_rows:
            failures.append(f"on the console: {row_difference(rows, expected_rows)}")
        if status != expected_status:
            failures.append(f"on the console: exit status {status}")
        if done:
            failures.append(f"on the console, the file drove the terminal: {', '.join(done)}")
    return failures


def run_cases(session, locales, textdump, work):
    """Runs every case at every code page, side by side in processes of their
    own, as the rendering is Python's, which one process does one step at a
    time; true when all passed."""
    block_size = text_block_size()
    jobs = [(locale, *case) for locale in locales for case in cases(block_size)]
    workers = min(len(jobs), len(os.sched_getaffinity(0)))
    with concurrent.futures.ProcessPoolExecutor(
        workers, mp_context=multiprocessing.get_context("fork")
    ) as pool:
        for checked in [pool.submit(check_code_page, session, locale, work) for locale in locales]:
            checked.result()
        checks = [
            pool.submit(check_case, session, locale, textdump, work, data, text)
            for locale, _, data, text in jobs
        ]
        all_passed = True
        for (locale, name, _, _), check in zip(jobs, checks):
            failures = check.result()
            print(f"{'FAILED' if failures else 'passed'}: code page {locale.code_page}, {name}")
            for failure in failures:
                print(f"  {failure}")
            all_passed = all_passed and not failures
    return all_passed


def main(arguments):
    prefix = arguments.wine_prefix
    session = Session(prefix)
    with concurrent.futures.ThreadPoolExecutor() as background:
        italian = background.submit(build_italian_locale, arguments.work)
        desktop_keeper = session.start()
    try:
        locales = [Locale(437)]
        try:
            locales.append(Locale(850, locale="it_IT.UTF-8", locale_path=italian.result()))
            italian_missing = None
        except Unavailable as reason:
            italian_missing = reason
        textdump = os.path.abspath(arguments.textdump)
        session.windows_textdump = wine.windows_path(prefix, textdump)
        all_passed = run_cases(session, locales, textdump, arguments.work)
    finally:
        session.stop(desktop_keeper)
    if not all_passed:
        return 1
    if italian_missing:
        print(f"skipped: {italian_missing}")
        return SKIPPED
    return 0


def needs_pyte():
    if pyte is None:
        raise Unavailable("the console cases need pyte: apt-get install python3-pyte")


if __name__ == "__main__":
    sys.exit(wine.windows_test(__doc__, main, needs_pyte))
