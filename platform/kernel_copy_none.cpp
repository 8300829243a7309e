#include "kernel_copy.h"

#include <cerrno>

// Elsewhere the kernel copies no file into every kind of output (macOS's and
// the BSDs' sendfile takes only a socket): the plain copy does it all.
ssize_t kernel_copy(int) {
    errno = ENOSYS;
    return -1;
}
