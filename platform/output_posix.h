#pragma once

// What the POSIX output shares with the kernel's copy (kernel_copy.h), which
// writes into standard output past it.

// Waits until a full non-blocking standard output takes more; false if the
// wait itself failed.
bool wait_until_writable();

// Ends the output for good, as a failed write does: after a copy that met
// a failed output.
void end_output();
