#pragma once

// The Windows console writer. A console shows characters, not bytes: bytes
// written to it as they are would be read in the console's code page (850 in
// Italy), so that "perché" in UTF-8 would show as "perch├®". This writer
// reads the bytes as UTF-8 and hands the console their characters as UTF-16,
// whatever its code page, which it never changes. A byte that does not begin
// a valid sequence shows as its Windows-1252 character, so that a file saved
// in the ANSI code page reads right too and no byte goes unseen.

#include <cstddef>

// Whether standard output is a console (not a file, a pipe or the NUL device).
bool standard_output_is_console();

// Shows these bytes on the console, each line feed as CR LF. A sequence cut
// at the end waits for its rest in the next call. False when the console
// refused the text.
bool write_console_text(const void *bytes, std::size_t count);

// Shows the bytes of a cut sequence that are still waiting, one character
// each. False when the console refused them.
bool finish_console_text();
