#pragma once

// The standard files: that all three are taken, and which files standard
// output and standard error are, next to the input; and that a write fails
// where the file it goes to can grow no further.

#include <cstdio>

// Called first in main: a standard input, output or error that is not open
// is taken by a descriptor that refuses writes, so that no file the program
// opens lands in its place, and writing there fails as it would on a closed
// descriptor.
void reserve_standard_descriptors();

// Called next: a write past the limit on the size of a file (ulimit -f),
// standard output's or any other, fails as on a full disk, where it would
// end the program by a signal.
void fail_writes_past_size_limit();

// Whether standard output is the very file, pipe or FIFO that the input
// stream reads, so that every byte written would be read again. Where the
// system cannot tell, one of the input's kind is taken for it.
bool output_is_input(std::FILE *input);

// Whether standard error is that file too, so that a report written there
// would land in it.
bool error_output_is_input(std::FILE *input);

// Whether standard error is standard output's own file, pipe or device, so
// that a report of a failed output would go where it failed.
bool error_output_is_output();
