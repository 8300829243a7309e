#pragma once

// Which files standard output and standard error are, next to the input.

#include <cstdio>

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
