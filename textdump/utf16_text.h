#pragma once

// The text of the input file as UTF-8, a block at a time, whatever the
// file's encoding. A file that begins with a UTF-16 byte-order mark (FF FE
// little-endian, FE FF big-endian), as Notepad and Windows PowerShell save
// it, is decoded: the mark is dropped, each character becomes its UTF-8
// bytes, and an unpaired surrogate or a final odd byte becomes U+FFFD. Where
// text streams read CR LF as LF and end at Ctrl-Z, the decoded text follows
// the same rules. Any other file is its bytes, as the text stream reads them.

#include <cstddef>
#include <cstdio>

enum class Encoding { bytes, utf16_little_endian, utf16_big_endian };

// Reads the mark, if the file has one, at the start of the stream, and says
// which encoding the file is in. The bytes read for it that are not a mark
// are the first that read_text gives.
Encoding start_text(std::FILE *input);

// Starts a UTF-16 file's text again, after the stream has been rewound:
// the mark is skipped, and the file is decoded as at the start.
void restart_text(std::FILE *input);

// Puts the next piece of the text into `text`, which has room for `capacity`
// bytes (at least 64), and returns its length: 0 at the end of the text, or
// once a read has failed, which std::ferror tells. A UTF-16 file's units
// are read into the back half of `text` and decoded into it from the front.
std::size_t read_text(std::FILE *input, unsigned char *text, std::size_t capacity);
