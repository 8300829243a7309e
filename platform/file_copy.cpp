#include "file_copy.h"

#include "kernel_copy.h"
#include "output.h"

// The plain copy's first read also confirms an end that the kernel reports:
// some kernels copy nothing from a file whose size reads as 0 (those in
// /proc), and report that as the end.
PassEnding copy_to_output(std::FILE *input, unsigned char *block, std::size_t capacity) {
    if (!copy_in_kernel(input))
        return PassEnding::write_failed;
    std::size_t count;
    while ((count = std::fread(block, 1, capacity, input)) > 0)
        if (!write_output(block, count))
            return PassEnding::write_failed;
    return std::ferror(input) ? PassEnding::read_failed : PassEnding::text_ended;
}
