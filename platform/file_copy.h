#pragma once

// textdump's line pass of a file of bytes: the rest of the input stream
// copied to standard output, after whatever was written before it. Where
// the system can, the bytes go from file to output without passing through
// the program (kernel_copy.h); then, or elsewhere, they pass through a
// block, from where the system stopped.

#include <cstddef>
#include <cstdio>

// How a pass over the text ended, the copy among them.
enum class PassEnding { text_ended, read_failed, write_failed };

// Copies through `block`, which has room for `capacity` bytes.
PassEnding copy_to_output(std::FILE *input, unsigned char *block, std::size_t capacity);
