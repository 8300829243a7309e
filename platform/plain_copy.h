#pragma once

// The copy that every platform's copy_to_output has: a block at a time
// through the input stream and write_output. Where the system copies part of
// the file itself, this copy goes on from where it stopped, and tells a
// failed read from a failed write.

#include <cstddef>
#include <cstdio>

#include "output.h"

CopyEnding plain_copy(std::FILE *input, unsigned char *block, std::size_t capacity);
