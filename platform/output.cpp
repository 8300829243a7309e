#include "output.h"

#include <cstring>

namespace {

bool output_failed = false;

// The plain copy, which every platform has: a block at a time through the
// input stream and write_output. It is also what tells a failed read from a
// failed write when a faster copy stops short.
constexpr std::size_t copy_block_size = 128 * 1024;
unsigned char copy_block[copy_block_size];

CopyEnding plain_copy(std::FILE *input) {
    std::size_t count;
    while ((count = std::fread(copy_block, 1, copy_block_size, input)) > 0)
        if (!write_output(copy_block, count))
            return CopyEnding::output_failed;
    return std::ferror(input) ? CopyEnding::read_failed : CopyEnding::complete;
}

} // namespace

bool write_output(const char *text) { return write_output(text, std::strlen(text)); }

#ifdef _WIN32

// Standard output is the run-time's text stream, which writes each line feed
// as CR LF, unless it is a console: there the bytes are shown as the text
// they stand for, whatever the console's code page. Where it goes is settled
// once, at the first use.

#include <io.h>
#include <windows.h>

#include "console_writer.h"

namespace {

// The run-time leaves a character device (NUL, a serial line) unbuffered,
// which writes the listing a byte at a time: anything but a console is
// buffered in full, before the first write.
char output_buffer[64 * 1024];

bool settle_output() {
    const bool console = standard_output_is_console();
    if (!console)
        std::setvbuf(stdout, output_buffer, _IOFBF, sizeof output_buffer);
    return console;
}

bool to_console() {
    static const bool console = settle_output();
    return console;
}

} // namespace

bool write_output(const void *bytes, std::size_t count) {
    if (output_failed)
        return false;
    output_failed = to_console() ? !write_console_text(bytes, count)
                                 : std::fwrite(bytes, 1, count, stdout) != count;
    return !output_failed;
}

// On a console, a cut sequence that no later write will finish is shown
// byte by byte.
bool flush_output() {
    if (output_failed)
        return false;
    output_failed = to_console() ? !finish_console_text() : std::fflush(stdout) != 0;
    return !output_failed;
}

CopyEnding copy_to_output(std::FILE *input) { return plain_copy(input); }

namespace {

bool is_input(HANDLE standard, std::FILE *input) {
    BY_HANDLE_FILE_INFORMATION written, read;
    const auto input_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
    return GetFileInformationByHandle(standard, &written) &&
           GetFileInformationByHandle(input_handle, &read) &&
           written.dwVolumeSerialNumber == read.dwVolumeSerialNumber &&
           written.nFileIndexHigh == read.nFileIndexHigh &&
           written.nFileIndexLow == read.nFileIndexLow;
}

} // namespace

bool output_is_input(std::FILE *input) { return is_input(GetStdHandle(STD_OUTPUT_HANDLE), input); }

bool error_output_is_input(std::FILE *input) {
    return is_input(GetStdHandle(STD_ERROR_HANDLE), input);
}

// The C run-time marks its three standard descriptors as taken even when the
// process was started without them, so a file never lands there.
void reserve_standard_descriptors() {}

#else

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sendfile.h>
#endif

namespace {

// Small writes (headings, rulers, messages) are held and sent with what
// follows; a large one goes out directly.
constexpr std::size_t held_capacity = 64 * 1024;
char held[held_capacity];
std::size_t held_count = 0;

// A non-blocking output that is full has not failed: it is waited for.
bool wait_until_writable() {
    pollfd output = {STDOUT_FILENO, POLLOUT, 0};
    while (poll(&output, 1, -1) < 0)
        if (errno != EINTR)
            return false;
    return true;
}

// A pipe of the usual 64 KiB makes every write wait for the reader; a wider
// one lets the program run ahead. A pipe that is wider already, as its
// maker chose, stays so for every writer on it. Refused without privileges
// above a limit, which leaves the pipe as it was.
void widen_output_pipe() {
#ifdef __linux__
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
        if (written >= 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            output_failed = !wait_until_writable();
        } else if (errno != EINTR) {
            output_failed = true;
        }
    }
    return !output_failed;
}

#ifdef __linux__
// Where copy_file_range will not copy between these two files (they are on
// different file systems, or one of them cannot take it), sendfile may.
bool sendfile_may_take_over(int error) {
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}
#endif

// The copy inside the kernel, on Linux, as far as the system will do it for
// this input and output (not a file opened for appending, an old kernel, an
// input that is not a file); the plain copy then goes on from where it
// stopped. The plain copy's first read also confirms an end that the kernel
// reports: some kernels copy nothing from a file whose size reads as 0
// (those in /proc), and report that as the end.
void kernel_copy(std::FILE *input) {
#ifdef __linux__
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
#else
    (void)input;
#endif
}

} // namespace

bool write_output(const void *bytes, std::size_t count) {
    if (output_failed)
        return false;
    if (held_count + count > held_capacity && !flush_output())
        return false;
    if (count >= held_capacity)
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

CopyEnding copy_to_output(std::FILE *input) {
    if (!flush_output())
        return CopyEnding::output_failed;
    kernel_copy(input);
    return plain_copy(input);
}

namespace {

bool is_input(int standard, std::FILE *input) {
    struct stat written, read;
    return fstat(standard, &written) == 0 && fstat(fileno(input), &read) == 0 &&
           S_ISREG(read.st_mode) && written.st_dev == read.st_dev && written.st_ino == read.st_ino;
}

} // namespace

bool output_is_input(std::FILE *input) { return is_input(STDOUT_FILENO, input); }

bool error_output_is_input(std::FILE *input) { return is_input(STDERR_FILENO, input); }

// Opened in order, each lands on the lowest free descriptor, which is the
// closed one; read-only, so that every write to it fails.
void reserve_standard_descriptors() {
    for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard)
        if (fcntl(standard, F_GETFD) < 0 && errno == EBADF)
            open("/dev/null", O_RDONLY);
}

#endif
