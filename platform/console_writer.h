#pragma once

// The Windows console writer. A console shows characters, not bytes: bytes
// written to it as they are would be read in the console's code page (850 in
// Italy), so that "perché" in UTF-8 would show as "perch├®". This writer
// reads the bytes as UTF-8 and hands the console their characters as UTF-16
// (WriteConsoleW), whatever its code page, which it never changes, nor the
// console's mode.
//
// The decoder is strict: no overlong forms, no surrogates, nothing above
// U+10FFFF. A byte that does not begin a valid sequence shows as its
// Windows-1252 character (€ for 0x80, ’ for 0x92, è for 0xE8; U+FFFD for the
// five bytes 1252 leaves unassigned), so that a file saved in the ANSI code
// page reads right too and no byte goes unseen; a 1252 file whose bytes
// happen to form UTF-8 (Ã© is C3 A9) shows as UTF-8, which real text seldom
// does. A byte-order mark is not drawn; a line feed shows as CR LF and a tab
// as a tab. What the file holds is shown, never obeyed, so that no file can
// set the title, clear the screen or colour the text of a console that hands
// its text on to a terminal (Windows Terminal, Wine): every other control
// shows as the glyph that code page 437 draws for its byte (☺ for 01, ◘ for
// a backspace, ♪ for a lone CR, ← for ESC), NUL as a blank, and the C1
// controls U+0080 to U+009F as U+FFFD.

#include <cstddef>

// Whether standard output is a console (not a file, a pipe or the NUL
// device): one that GetConsoleMode takes, as _isatty says yes to NUL too.
bool standard_output_is_console();

// Shows these bytes on the console, each line feed as CR LF. A sequence cut
// at the end waits for its rest in the next call. False when the console
// refused the text.
bool write_console_text(const void *bytes, std::size_t count);

// Shows the bytes of a cut sequence that are still waiting, one character
// each. False when the console refused them.
bool finish_console_text();
