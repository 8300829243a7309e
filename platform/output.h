#pragma once

// Standard output, the one way to it: everything the programs show goes
// through here. The first write that fails ends the output for good: every
// later call returns false at once, so that what reached the reader is
// always a prefix of what the program meant to write.

#include <cstddef>
#include <cstdio>
#include <cstring>

bool write_output(const void *bytes, std::size_t count);
inline bool write_output(const char *text) { return write_output(text, std::strlen(text)); }

// Sends everything held back so far; false if the output has failed.
bool flush_output();

enum class CopyEnding { complete, read_failed, write_failed };

// The line pass of a file of bytes: the rest of the input stream copied to
// standard output, after whatever was written before it. Where the system
// can, the bytes go from file to output without passing through the
// program; elsewhere they pass through `block`, which has room for
// `capacity` bytes.
CopyEnding copy_to_output(std::FILE *input, unsigned char *block, std::size_t capacity);
