#pragma once

// The text of the input file as UTF-8, a block at a time, whatever the
// file's encoding. A file that begins with a UTF-16 byte-order mark (FF FE
// little-endian, FE FF big-endian), as Notepad and Windows PowerShell save
// it, is decoded by utf16_decoder.h, the mark dropped. Any other file is its
// bytes, as the text stream reads them.

#include <cstddef>
#include <cstdio>

#include "utf16_decoder.h"

// textdump reads the text in blocks of this size, whatever its words and
// lines, so that memory stays the same for any input.
constexpr std::size_t text_block_size = 256 * 1024;

enum class Encoding { bytes, utf16_little_endian, utf16_big_endian };

class TextReader {
  public:
    // Reads the mark, if the file has one, at the start of the stream. The
    // bytes read for it that are not a mark are the first that read gives.
    // A UTF-16 file's units are decoded with this ASCII step.
    TextReader(std::FILE *input, Utf16AsciiStep ascii_step);

    Encoding encoding() const { return encoding_; }

    // Puts the next piece of the text into `text`, which has room for
    // `capacity` bytes (at least 256), and returns its length: 0 at the end
    // of the text, or once a read has failed. A UTF-16 file's units are read
    // into the back half of `text` and decoded into it from the front.
    std::size_t read(unsigned char *text, std::size_t capacity);

    // Whether a read of the file has failed since the start or the rewind.
    bool read_failed() const;

    // Starts the text again at its beginning, as if the file had just been
    // opened; false when the input cannot be read again (a pipe), which
    // leaves it as it was.
    bool rewind();

    // The stream itself, for a copy of a file of bytes that need not pass
    // through the reader: after a rewind, the reader holds none of its
    // bytes.
    std::FILE *stream() const { return input_; }

  private:
    Encoding read_mark();
    Utf16Decoder new_decoder() const;

    // In this order, as the mark is read into the first bytes before the
    // decoder is made for it.
    std::FILE *input_;
    // The first bytes of a file without a mark, read to look for one.
    unsigned char first_bytes_[2] = {};
    std::size_t first_count_ = 0;
    Encoding encoding_;
    Utf16AsciiStep ascii_step_;
    Utf16Decoder decoder_;

    bool text_ended_ = false;
};
