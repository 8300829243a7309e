#pragma once

// The line pass of a file of bytes: the rest of the input stream copied to
// standard output, after whatever was written before it.

#include <cstddef>
#include <cstdio>

enum class CopyEnding { complete, read_failed, write_failed };

// Where the system can, the bytes go from file to output without passing
// through the program; elsewhere they pass through `block`, which has room
// for `capacity` bytes.
CopyEnding copy_to_output(std::FILE *input, unsigned char *block, std::size_t capacity);
