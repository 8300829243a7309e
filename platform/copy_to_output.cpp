#include "copy_to_output.h"

#include "output.h"

#ifdef __linux__
#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_output.h"
#endif

namespace {

// The plain copy, which every platform has: a block at a time through the
// input stream and write_output. It is also what tells a failed read from a
// failed write when the kernel's copy stops short.
CopyEnding plain_copy(std::FILE *input, unsigned char *block, std::size_t capacity) {
    std::size_t count;
    while ((count = std::fread(block, 1, capacity, input)) > 0)
        if (!write_output(block, count))
            return CopyEnding::write_failed;
    return std::ferror(input) ? CopyEnding::read_failed : CopyEnding::complete;
}

#ifdef __linux__
// Where copy_file_range will not copy between these two files (they are on
// different file systems, or one of them cannot take it), sendfile may.
bool sendfile_may_take_over(int error) {
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// The copy inside the kernel, as far as the system will do it for this input
// and output (not a file opened for appending, an old kernel, an input that
// is not a file); the plain copy then goes on from where it stopped. The
// plain copy's first read also confirms an end that the kernel reports: some
// kernels copy nothing from a file whose size reads as 0 (those in /proc),
// and report that as the end.
void kernel_copy(std::FILE *input) {
    struct stat output;
    if (fstat(STDOUT_FILENO, &output) != 0)
        return;
    const int from = fileno(input);
    constexpr std::size_t most = 1 << 30;
    enum class Copy { splice, copy_file_range, sendfile };
    Copy copy = S_ISFIFO(output.st_mode)  ? Copy::splice
                : S_ISREG(output.st_mode) ? Copy::copy_file_range
                                          : Copy::sendfile;
    for (;;) {
        ssize_t copied;
        if (copy == Copy::splice)
            copied = splice(from, nullptr, STDOUT_FILENO, nullptr, most, SPLICE_F_MORE);
        else if (copy == Copy::copy_file_range)
            copied = copy_file_range(from, nullptr, STDOUT_FILENO, nullptr, most, 0);
        else
            copied = sendfile(STDOUT_FILENO, from, nullptr, most);
        if (copied == 0)
            return;
        if (copied > 0 || errno == EINTR)
            continue;
        if (errno == EAGAIN && wait_until_writable())
            continue;
        if (copy == Copy::copy_file_range && sendfile_may_take_over(errno)) {
            copy = Copy::sendfile;
            continue;
        }
        return;
    }
}
#endif

} // namespace

CopyEnding copy_to_output(std::FILE *input, unsigned char *block, std::size_t capacity) {
#ifdef __linux__
    // The kernel's copy goes past what write_output holds back.
    if (!flush_output())
        return CopyEnding::write_failed;
    kernel_copy(input);
#endif
    return plain_copy(input, block, capacity);
}
