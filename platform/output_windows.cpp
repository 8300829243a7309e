#include "output.h"

// Standard output is the run-time's text stream, which writes each line feed
// as CR LF, unless it is a console: there the bytes are shown as the text
// they stand for, whatever the console's code page. Where it goes is settled
// once, at the first use.

#include <cstdio>

#include "console_writer.h"

namespace {

bool output_failed = false;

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
