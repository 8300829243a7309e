#include "output.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output_posix.h"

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

namespace {

bool output_failed = false;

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

void end_output() { output_failed = true; }
