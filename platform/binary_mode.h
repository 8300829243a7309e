#pragma once

// Reading a file's bytes as they are through a stream opened as text. A
// Windows text stream reads CR LF as LF and ends the input at Ctrl-Z, byte
// by byte, which breaks the characters of a file that is not in a byte
// encoding; elsewhere a text stream reads the bytes as they are.

#include <cstdio>

// Whether text streams here read CR LF as LF and end the input at Ctrl-Z.
#ifdef _WIN32
constexpr bool text_streams_translate = true;
#else
constexpr bool text_streams_translate = false;
#endif

// Makes the text stream, which has read the file's first `offset` bytes and
// no more, read the rest of the file as its bytes. False when the stream
// cannot be put back at that place, and then it reads on as text.
bool read_rest_as_bytes(std::FILE *input, long offset);
