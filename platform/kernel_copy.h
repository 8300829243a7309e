#pragma once

// The copy of a file into standard output inside the kernel, where the
// system has one.

#include <cstdio>

// Copies as much of the rest of the input stream into standard output as
// the kernel will, after what write_output holds back, without the bytes
// passing through the program; false once the output has failed, which
// ends it for good. Where the kernel refuses (a file opened for appending,
// an old kernel, an input that is not a file) or fails in a way that may be
// the input's (EIO), the rest is left for a plain copy, whose read or write
// fails in its turn if the failure stays.
bool copy_in_kernel(std::FILE *input);
