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

bool output_is_input(std::FILE *input) {
    BY_HANDLE_FILE_INFORMATION output, read;
    const auto input_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
    return GetFileInformationByHandle(GetStdHandle(STD_OUTPUT_HANDLE), &output) &&
           GetFileInformationByHandle(input_handle, &read) &&
           output.dwVolumeSerialNumber == read.dwVolumeSerialNumber &&
           output.nFileIndexHigh == read.nFileIndexHigh &&
           output.nFileIndexLow == read.nFileIndexLow;
}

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
// one lets the program run ahead. Refused without privileges above a limit,
// which leaves the pipe as it was.
void widen_output_pipe() {
#ifdef __linux__
    struct stat output;
    if (fstat(STDOUT_FILENO, &output) == 0 && S_ISFIFO(output.st_mode))
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 256 * 1024);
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

// The copy inside the kernel, on Linux: false when the system will not do it
// for this input and output (a file opened for appending, an old kernel, an
// input that is not a file) or stops short; the plain copy then goes on from
// where it stopped.
bool kernel_copy(std::FILE *input) {
#ifdef __linux__
    struct stat output;
    if (fstat(STDOUT_FILENO, &output) != 0)
        return false;
    const int from = fileno(input);
    constexpr std::size_t most = 1 << 30;
    for (;;) {
        ssize_t copied;
        if (S_ISFIFO(output.st_mode))
            copied = splice(from, nullptr, STDOUT_FILENO, nullptr, most, SPLICE_F_MORE);
        else if (S_ISREG(output.st_mode))
            copied = copy_file_range(from, nullptr, STDOUT_FILENO, nullptr, most, 0);
        else
            copied = sendfile(STDOUT_FILENO, from, nullptr, most);
        if (copied == 0)
            return true;
        if (copied < 0 && errno == EAGAIN && wait_until_writable())
            continue;
        if (copied < 0 && errno != EINTR)
            return false;
    }
#else
    (void)input;
    return false;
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
    if (kernel_copy(input))
        return CopyEnding::complete;
    return plain_copy(input);
}

bool output_is_input(std::FILE *input) {
    struct stat output, read;
    return fstat(STDOUT_FILENO, &output) == 0 && fstat(fileno(input), &read) == 0 &&
           S_ISREG(read.st_mode) && output.st_dev == read.st_dev && output.st_ino == read.st_ino;
}

#endif
