#include "standard_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool same_file(const struct stat &one, const struct stat &other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A pipe hands back what is written to it as a file does: a link to
// /dev/stdout opens the output pipe itself for reading.
bool is_input(int standard, std::FILE *input) {
    struct stat written, read;
    return fstat(standard, &written) == 0 && fstat(fileno(input), &read) == 0 &&
           (S_ISREG(read.st_mode) || S_ISFIFO(read.st_mode)) && same_file(written, read);
}

} // namespace

bool output_is_input(std::FILE *input) { return is_input(STDOUT_FILENO, input); }

bool error_output_is_input(std::FILE *input) { return is_input(STDERR_FILENO, input); }

bool error_output_is_output() {
    struct stat output, error;
    return fstat(STDOUT_FILENO, &output) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
           same_file(output, error);
}
