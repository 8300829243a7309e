#include "standard_files.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

void take_size_limit_signal(int) {}

} // namespace

// Opened in order, each lands on the lowest free descriptor, which is the
// closed one; read-only, so that every write to it fails.
void reserve_standard_descriptors() {
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard)
        if (fcntl(standard, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", O_RDONLY);
}

// SIGXFSZ is caught, by a handler that does nothing, rather than ignored:
// the pause keeps an ignored signal ignored, as the parent's choice, and one
// ignored here would no longer end the program when sent at the pause. One
// that the parent ignores stays ignored; a write fails all the same.
void fail_writes_past_size_limit() {
    struct sigaction action;
    if (sigaction(SIGXFSZ, nullptr, &action) != 0 || action.sa_handler == SIG_IGN)
        return;
    action = {};
    action.sa_handler = take_size_limit_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

bool output_is_input(std::FILE *input) { return is_input(STDOUT_FILENO, input); }

bool error_output_is_input(std::FILE *input) { return is_input(STDERR_FILENO, input); }

bool error_output_is_output() {
    struct stat output, error;
    return fstat(STDOUT_FILENO, &output) == 0 && fstat(STDERR_FILENO, &error) == 0 &&
           same_file(output, error);
}
