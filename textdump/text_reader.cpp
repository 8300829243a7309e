#include "text_reader.h"

#include <cstring>

#include "binary_mode.h"

TextReader::TextReader(std::FILE *input, Utf16AsciiStep ascii_step)
    : input_(input), encoding_(read_mark()), ascii_step_(ascii_step), decoder_(new_decoder()) {}

// The stream holds none of the file's bytes itself, so that the mark's read
// takes its two bytes and no more, and nothing is lost where the stream
// cannot go back (a pipe); and so that each block is then one read straight
// into place, as the stream's own buffer would sit two bytes off after the
// mark and cut every block in two. The mark is read as text: a text stream
// reads FF FE and FE FF as they are, and a file without one goes on as text
// from the bytes read, a UTF-16 file's units as they are from the mark on.
Encoding TextReader::read_mark() {
    std::setvbuf(input_, nullptr, _IONBF, 0);
    first_count_ = std::fread(first_bytes_, 1, 2, input_);
    Encoding encoding = Encoding::bytes;
    if (first_count_ == 2 && first_bytes_[0] == 0xFF && first_bytes_[1] == 0xFE)
        encoding = Encoding::utf16_little_endian;
    else if (first_count_ == 2 && first_bytes_[0] == 0xFE && first_bytes_[1] == 0xFF)
        encoding = Encoding::utf16_big_endian;
    if (encoding != Encoding::bytes) {
        first_count_ = 0;
        read_in_binary_mode(input_);
    }
    return encoding;
}

Utf16Decoder TextReader::new_decoder() const {
    const ByteOrder order = encoding_ == Encoding::utf16_little_endian ? ByteOrder::little_endian
                                                                       : ByteOrder::big_endian;
    return Utf16Decoder(order, text_streams_translate, ascii_step_);
}

// A UTF-16 file's units are read into the back half of the block, and the
// decoder writes behind them from its front (utf16_decoder.h).
std::size_t TextReader::read(unsigned char *text, std::size_t capacity) {
    if (encoding_ == Encoding::bytes) {
        const std::size_t given = first_count_;
        std::memcpy(text, first_bytes_, given);
        first_count_ = 0;
        return given + std::fread(text + given, 1, capacity - given, input_);
    }
    const std::size_t wanted = capacity / 2;
    unsigned char *const units = text + capacity - wanted;
    while (!text_ended_) {
        const std::size_t read = std::fread(units, 1, wanted, input_);
        std::size_t length = decoder_.decode(units, read, text);
        if (read < wanted || decoder_.ended()) {
            length += decoder_.finish(text + length);
            text_ended_ = true;
        }
        if (length > 0)
            return length;
    }
    return 0;
}

bool TextReader::read_failed() const { return std::ferror(input_) != 0; }

// A UTF-16 file starts again after its mark, its stream still reading bytes
// as they are; a file of bytes at its first byte.
bool TextReader::rewind() {
    const long start = encoding_ == Encoding::bytes ? 0 : 2;
    if (std::fseek(input_, start, SEEK_SET) != 0)
        return false;
    std::clearerr(input_);
    first_count_ = 0;
    decoder_ = new_decoder();
    text_ended_ = false;
    return true;
}
