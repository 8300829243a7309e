#include "kernel_copy.h"

// Elsewhere the kernel is not asked: on Windows every byte passes through
// the program, as the text stream writes each line feed as CR LF and the
// console writer shows text; the kernel's copies of macOS and the BSDs take
// only some outputs (sendfile only a socket). The plain copy does it all.
bool copy_in_kernel(std::FILE *) { return true; }
