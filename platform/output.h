#pragma once

// Standard output, the one way to it: everything the programs show goes
// through here. The first write that fails ends the output for good: every
// later call returns false at once, so that what reached the reader is
// always a prefix of what the program meant to write.

#include <cstddef>
#include <cstring>

bool write_output(const void *bytes, std::size_t count);
inline bool write_output(const char *text) { return write_output(text, std::strlen(text)); }

// Sends everything held back so far; false if the output has failed.
bool flush_output();

// A report, such as a failed opening's: on standard output, or where that
// cannot take it (closed, or failing), on standard error, unless that is
// standard output's own file, where it failed already.
void write_report(const char *message);
