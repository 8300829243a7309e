#pragma once

// Reading a file's bytes as they are through a stream opened as text. A
// Windows text stream reads CR LF as LF and ends the input at Ctrl-Z, byte
// by byte, which breaks the characters of a file that is not in a byte
// encoding; elsewhere a text stream reads the bytes as they are, and the
// two modes are one.

#include <cstdio>

// Whether text streams here read CR LF as LF and end the input at Ctrl-Z.
#ifdef _WIN32
constexpr bool text_streams_translate = true;
#else
constexpr bool text_streams_translate = false;
#endif

// Makes the stream read the file's bytes as they are from here on. For a
// stream that holds nothing read ahead: one just opened, one just moved with
// std::fseek, or an unbuffered one.
void read_in_binary_mode(std::FILE *stream);
