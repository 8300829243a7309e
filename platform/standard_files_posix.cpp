#include "standard_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_input(int standard, std::FILE *input) {
    struct stat written, read;
    return fstat(standard, &written) == 0 && fstat(fileno(input), &read) == 0 &&
           S_ISREG(read.st_mode) && written.st_dev == read.st_dev && written.st_ino == read.st_ino;
}

} // namespace

bool output_is_input(std::FILE *input) { return is_input(STDOUT_FILENO, input); }

bool error_output_is_input(std::FILE *input) { return is_input(STDERR_FILENO, input); }
