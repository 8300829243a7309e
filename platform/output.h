#pragma once

// Standard output, the one way to it: everything the programs show goes
// through here. The first write that fails ends the output for good: every
// later call returns false at once, so that what reached the reader is
// always a prefix of what the program meant to write.

#include <cstddef>
#include <cstdio>

bool write_output(const void *bytes, std::size_t count);
bool write_output(const char *text);

// Sends everything held back so far; false if the output has failed.
bool flush_output();

enum class CopyEnding { complete, read_failed, output_failed };

// Copies the rest of the input stream to standard output, after whatever
// was written before it. Where the system can, the bytes go from file to
// output without passing through the program.
CopyEnding copy_to_output(std::FILE *input);

// Whether standard output is the very file that the input stream reads, so
// that every byte written would be read again.
bool output_is_input(std::FILE *input);

// Whether standard error is that file too, so that a report written there
// would land in it.
bool error_output_is_input(std::FILE *input);

// Called first in main: a standard input, output or error that is not open
// is taken by a descriptor that refuses writes, so that no file the program
// opens lands in its place, and writing there fails as it would on a closed
// descriptor.
void reserve_standard_descriptors();
