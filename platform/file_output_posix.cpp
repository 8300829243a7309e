/*
 * Loops over write on the stream's own descriptor, passing by anything its buffer holds.
 */
#include "file_output.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool write_to_file(std::FILE *file, const char *text) {
    const int descriptor = fileno(file);
    std::size_t count = std::strlen(text);
    while (count > 0) {
        // May take only part; after EINTR the same bytes are tried again.
        const ssize_t written = write(descriptor, text, count);
        if (written > 0) {
            text += written;
            count -= static_cast<std::size_t>(written);
        } else if (written == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}
