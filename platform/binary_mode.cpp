#include "binary_mode.h"

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>

// The stream's buffer holds what text mode made of the bytes after the
// offset; the seek drops it, so that nothing read as text is read again.
bool read_rest_as_bytes(std::FILE *input, long offset) {
    if (std::fseek(input, offset, SEEK_SET) != 0)
        return false;
    return _setmode(_fileno(input), _O_BINARY) != -1;
}

#else

bool read_rest_as_bytes(std::FILE *, long) { return true; }

#endif
