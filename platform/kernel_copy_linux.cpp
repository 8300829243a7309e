#include "kernel_copy.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output.h"
#include "output_posix.h"

namespace {

// splice into a pipe, copy_file_range into a regular file, sendfile into
// anything else; chosen at the first call, for the whole copy.
enum class Copy { unchosen, splice, copy_file_range, sendfile };
Copy copy = Copy::unchosen;

// Where copy_file_range will not copy between these two files (they are on
// different file systems, or one of them cannot take it), sendfile may.
bool sendfile_may_take_over(int error) {
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// Copies as much of the rest of the file open on `from` into standard output
// as one call of the kernel will, and says what came of it as write does:
// the count copied, 0 at the end of the file, or -1 with errno set: to the
// output's own error as a write gives it, or to the kernel's refusal to
// copy between these two.
ssize_t kernel_copy(int from) {
    if (copy == Copy::unchosen) {
        struct stat output;
        if (fstat(STDOUT_FILENO, &output) != 0)
            return -1;
        copy = S_ISFIFO(output.st_mode)  ? Copy::splice
               : S_ISREG(output.st_mode) ? Copy::copy_file_range
                                         : Copy::sendfile;
    }
    constexpr std::size_t most = 1 << 30;
    if (copy == Copy::splice)
        return splice(from, nullptr, STDOUT_FILENO, nullptr, most, SPLICE_F_MORE);
    if (copy == Copy::copy_file_range) {
        const ssize_t copied = copy_file_range(from, nullptr, STDOUT_FILENO, nullptr, most, 0);
        if (copied >= 0 || !sendfile_may_take_over(errno))
            return copied;
        copy = Copy::sendfile;
    }
    return sendfile(STDOUT_FILENO, from, nullptr, most);
}

// A copy inside the kernel that fails with one of these has met a failed
// output, as a write would: a full device or file system, a file at its
// size limit, a reader gone.
bool output_error(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EPIPE;
}

} // namespace

bool copy_in_kernel(std::FILE *input) {
    if (!flush_output())
        return false;
    const int from = fileno(input);
    ssize_t copied;
    while ((copied = kernel_copy(from)) != 0) {
        if (copied > 0 || errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (wait_until_writable())
                continue;
        } else if (!output_error(errno)) {
            break;
        }
        end_output();
        return false;
    }
    return true;
}
