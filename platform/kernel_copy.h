#pragma once

// The copy inside the kernel of a file into standard output, a call at a
// time, where the system has one.

#include <sys/types.h>

// Copies as much of the rest of the file open on `from` into standard output
// as one call of the kernel will, without the bytes passing through the
// program, and says what came of it as write does: the count copied, 0 at
// the end of the file, or -1 with errno set: to the output's own error as a
// write gives it, or to the kernel's refusal to copy between these two
// (ENOSYS where it has no such copy).
ssize_t kernel_copy(int from);
