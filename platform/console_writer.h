#pragma once

// The Windows console writer: standard output's bytes shown on its console
// as the text of console_text.h, handed over as UTF-16 (WriteConsoleW),
// whatever the console's code page, which it never changes, nor the
// console's mode.

#include <cstddef>

// Whether standard output is a console (not a file, a pipe or the NUL
// device): one that GetConsoleMode takes, as _isatty says yes to NUL too.
bool standard_output_is_console();

// Shows these bytes on the console. A sequence cut at the end waits for its
// rest in the next call. False when the console refused the text.
bool write_console_text(const void *bytes, std::size_t count);

// Shows the bytes of a cut sequence that are still waiting. False when the
// console refused them.
bool finish_console_text();
