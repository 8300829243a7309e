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

#include "utf16_ascii.h"

// textdump reads the text in blocks of this size, whatever its words and
// lines, so that memory stays the same for any input.
constexpr std::size_t text_block_size = 256 * 1024;

enum class Encoding { bytes, utf16_little_endian, utf16_big_endian };

class TextReader {
  public:
    // Reads the mark, if the file has one, at the start of the stream. The
    // bytes read for it that are not a mark are the first that read gives.
    explicit TextReader(std::FILE *input);

    Encoding encoding() const { return encoding_; }

    // Puts the next piece of the text into `text`, which has room for
    // `capacity` bytes (at least 64), and returns its length: 0 at the end
    // of the text, or once a read has failed. A UTF-16 file's units are read
    // into the back half of `text` and decoded into it from the front.
    std::size_t read(unsigned char *text, std::size_t capacity);

    // Whether a read of the file has failed since the start or the rewind.
    bool read_failed() const;

    // Starts the text again at its beginning, as if the file had just been
    // opened; false when the input cannot be read again (a pipe), which
    // leaves it as it was.
    bool rewind();

  private:
    std::size_t decode_next_block(unsigned char *text, std::size_t capacity);
    bool add(char32_t character, unsigned char *text, std::size_t &length);
    ByteOrder byte_order() const {
        return encoding_ == Encoding::utf16_little_endian ? ByteOrder::little_endian
                                                          : ByteOrder::big_endian;
    }
    void start_decoding();

    std::FILE *input_;
    Encoding encoding_ = Encoding::bytes;
    const Utf16AsciiStep ascii_step_ = chosen_utf16_ascii_step();

    // The first bytes of a file without a mark, read to look for one.
    unsigned char first_bytes_[2] = {};
    std::size_t first_count_ = 0;

    // The end of a block that leaves a character unfinished: a high
    // surrogate whose low one may follow, or the first byte of a unit. They
    // are decoded with the next block.
    unsigned char carried_[3] = {};
    std::size_t carried_count_ = 0;

    // Under the text stream's rules, a CR waits for the next character,
    // which may be in the next block: a LF after it stands for both.
    bool carriage_return_held_ = false;

    bool text_ended_ = false;
};
