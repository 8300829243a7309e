/*
 * Drains the input through the caller's block, stopping at the first failed write.
 */
#include "plain_copy.h"

CopyEnding plain_copy(std::FILE *input, unsigned char *block, std::size_t capacity) {
    std::size_t count;
    while ((count = std::fread(block, 1, capacity, input)) > 0)
        if (!write_output(block, count))
            return CopyEnding::write_failed;
    // A zero count means end or error; ferror tells which.
    return std::ferror(input) ? CopyEnding::read_failed : CopyEnding::complete;
}
