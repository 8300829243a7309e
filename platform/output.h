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

// Called first in main: a standard input, output or error that is not open
// is taken by a descriptor that refuses writes, so that no file the program
// opens lands in its place, and writing there fails as it would on a closed
// descriptor.
void reserve_standard_descriptors();
