#pragma once

// A file that a program writes beside standard output, through the stream
// that opened it and nothing else. On POSIX the text goes to the stream's
// descriptor at once, where a write that takes nothing (a file system may
// answer so) is a failure: the C library's own stream would ask again for
// ever (glibc's does). On Windows it goes through the stream, whose text
// mode writes each line feed as CR LF, and is sent at once.

#include <cstdio>

// Writes all of the text, or returns false.
bool write_to_file(std::FILE *file, const char *text);
