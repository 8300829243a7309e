#pragma once

// What the kernel's copy shares with the POSIX standard output.

// A non-blocking output that is full has not failed: it is waited for.
// False if the wait itself failed.
bool wait_until_writable();
