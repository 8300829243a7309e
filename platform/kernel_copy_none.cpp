#include "kernel_copy.h"

#include <cerrno>

// Elsewhere the kernel is not asked: its copies there take only some outputs
// (sendfile on macOS and the BSDs only a socket), and the plain copy does it
// all.
ssize_t kernel_copy(int) {
    errno = ENOSYS;
    return -1;
}
