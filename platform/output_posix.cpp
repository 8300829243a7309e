#include "output.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kernel_copy.h"
#include "plain_copy.h"

namespace {

bool output_failed = false;

// A non-blocking output that is full has not failed: it is waited for.
// False if the wait itself failed. select serves every kind of descriptor,
// where macOS's poll does not serve a terminal.
bool wait_until_writable() {
    for (;;) {
        fd_set output;
        FD_ZERO(&output);
        FD_SET(STDOUT_FILENO, &output);
        if (select(STDOUT_FILENO + 1, nullptr, &output, nullptr, nullptr) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Small writes (headings, rulers, messages) are held and sent with what
// follows; a large one goes out directly.
constexpr std::size_t held_capacity = 64 * 1024;
char held[held_capacity];
std::size_t held_count = 0;

// A pipe of the usual 64 KiB makes every write wait for the reader; a wider
// one lets the program run ahead. A pipe that is wider already, as its
// maker chose, stays so for every writer on it. Refused without privileges
// above a limit, which leaves the pipe as it was.
void widen_output_pipe() {
#ifdef F_SETPIPE_SZ
    constexpr int wide_pipe = 256 * 1024;
    struct stat output;
    if (fstat(STDOUT_FILENO, &output) == 0 && S_ISFIFO(output.st_mode)) {
        const int size = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
        if (size >= 0 && size < wide_pipe)
            fcntl(STDOUT_FILENO, F_SETPIPE_SZ, wide_pipe);
    }
#endif
}

bool pipe_widened = false;

bool send(const char *bytes, std::size_t count) {
    if (!pipe_widened) {
        pipe_widened = true;
        widen_output_pipe();
    }
    while (count > 0 && !output_failed) {
        const ssize_t written = write(STDOUT_FILENO, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            output_failed = !wait_until_writable();
        } else if (written == 0 || errno != EINTR) {
            // An output that takes nothing would be asked again for ever.
            output_failed = true;
        }
    }
    return !output_failed;
}

// A copy inside the kernel that fails with one of these has met a failed
// output, as a write would: a full device or file system, a file at its
// size limit, a reader gone.
bool output_error(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EPIPE;
}

// The copy inside the kernel, as far as the system will do it for this input
// and output; false once the output has failed. Where the kernel refuses (a
// file opened for appending, an old kernel, an input that is not a file) or
// fails in a way that may be the input's (EIO), the plain copy goes on from
// where it stopped, and its read or write fails in its turn if the failure
// stays.
bool copy_in_kernel(int from) {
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
        output_failed = true;
        return false;
    }
    return true;
}

} // namespace

bool write_output(const void *bytes, std::size_t count) {
    if (output_failed)
        return false;
    // Worth a call of its own: sent after what is held, not copied into it.
    constexpr std::size_t sent_directly = 16 * 1024;
    if ((held_count + count > held_capacity || count >= sent_directly) && !flush_output())
        return false;
    if (count >= sent_directly)
        return send(static_cast<const char *>(bytes), count);
    std::memcpy(held + held_count, bytes, count);
    held_count += count;
    return true;
}

bool flush_output() {
    const std::size_t count = held_count;
    held_count = 0;
    return send(held, count);
}

// The plain copy's first read also confirms an end that the kernel reports:
// some kernels copy nothing from a file whose size reads as 0 (those in
// /proc), and report that as the end.
CopyEnding copy_to_output(std::FILE *input, unsigned char *block, std::size_t capacity) {
    // The kernel's copy goes past what write_output holds back.
    if (!flush_output() || !copy_in_kernel(fileno(input)))
        return CopyEnding::write_failed;
    return plain_copy(input, block, capacity);
}
