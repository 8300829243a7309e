#include "text_reader.h"

#include <cstring>

#include "binary_mode.h"
#include "utf8.h"

namespace {

constexpr char32_t replacement = 0xFFFD;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

char32_t unit_at(const unsigned char *bytes, ByteOrder order) {
    return order == ByteOrder::little_endian ? char32_t{bytes[0]} | char32_t{bytes[1]} << 8
                                             : char32_t{bytes[0]} << 8 | char32_t{bytes[1]};
}

} // namespace

// The mark is looked for in the file's bytes as they are. A file without
// one is then read as text: where text streams translate, from its start
// again, or, on a stream that cannot go back, after its first bytes as read.
//
// Where the stream reads the bytes as they are, it holds none of them: each
// block is then one read straight into it, as the stream's own buffer would
// sit two bytes off after the mark and cut every block in two.
TextReader::TextReader(std::FILE *input) : input_(input) {
    if (!text_streams_translate)
        std::setvbuf(input_, nullptr, _IONBF, 0);
    read_in_binary_mode(input_);
    first_count_ = std::fread(first_bytes_, 1, 2, input_);
    if (first_count_ == 2 && first_bytes_[0] == 0xFF && first_bytes_[1] == 0xFE)
        encoding_ = Encoding::utf16_little_endian;
    if (first_count_ == 2 && first_bytes_[0] == 0xFE && first_bytes_[1] == 0xFF)
        encoding_ = Encoding::utf16_big_endian;
    if (encoding_ == Encoding::bytes) {
        if (text_streams_translate && std::fseek(input_, 0, SEEK_SET) == 0)
            first_count_ = 0;
        read_in_text_mode(input_);
        return;
    }
    first_count_ = 0;
}

std::size_t TextReader::read(unsigned char *text, std::size_t capacity) {
    if (encoding_ == Encoding::bytes) {
        const std::size_t given = first_count_;
        std::memcpy(text, first_bytes_, given);
        first_count_ = 0;
        return given + std::fread(text + given, 1, capacity - given, input_);
    }
    std::size_t length = 0;
    while (length == 0 && !text_ended_)
        length = decode_next_block(text, capacity);
    return length;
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
    start_decoding();
    return true;
}

void TextReader::start_decoding() {
    carried_count_ = 0;
    carriage_return_held_ = false;
    text_ended_ = false;
}

// Adds a character to the text; false for the one that ends it, Ctrl-Z,
// where text streams end there.
bool TextReader::add(char32_t character, unsigned char *text, std::size_t &length) {
    if (text_streams_translate) {
        if (carriage_return_held_ && character != '\n')
            text[length++] = '\r';
        carriage_return_held_ = character == '\r';
        if (character == '\r')
            return true;
        if (character == 0x1A)
            return false;
    }
    length += put_utf8(character, text + length);
    return true;
}

// One read of the file's units, decoded into the front of the block. Two
// bytes of UTF-16 take at most three of UTF-8, and a pair's four take four,
// so that the writing stays behind the units, which are read into the back
// half of the block.
std::size_t TextReader::decode_next_block(unsigned char *text, std::size_t capacity) {
    const std::size_t wanted = capacity / 2;
    unsigned char *const units = text + capacity - wanted - carried_count_;
    std::memcpy(units, carried_, carried_count_);
    const std::size_t read = std::fread(units + carried_count_, 1, wanted, input_);
    const bool file_ended = read < wanted;
    const std::size_t count = carried_count_ + read;
    carried_count_ = 0;

    // Held here rather than read from the reader after every byte written.
    const Utf16AsciiStep ascii_step = ascii_step_;
    const ByteOrder order = byte_order();
    std::size_t length = 0;
    std::size_t at = 0;
    while (count - at >= 2) {
        // ASCII, the bulk of most Western text, many units at a time, unless
        // a CR is held, which the next unit settles.
        if (!(text_streams_translate && carriage_return_held_)) {
            const std::size_t taken = ascii_step(units + at, (count - at) / 2, text + length, order,
                                                 text_streams_translate);
            at += 2 * taken;
            length += taken;
            if (count - at < 2)
                break;
        }
        char32_t character = unit_at(units + at, order);
        std::size_t size = 2;
        if (is_high_surrogate(character)) {
            if (count - at < 4)
                break;
            const char32_t low = unit_at(units + at + 2, order);
            if (is_low_surrogate(low)) {
                character = 0x10000 + ((character - 0xD800) << 10) + (low - 0xDC00);
                size = 4;
            } else {
                character = replacement;
            }
        } else if (is_low_surrogate(character)) {
            character = replacement;
        }
        at += size;
        if (!add(character, text, length)) {
            text_ended_ = true;
            return length;
        }
    }
    if (!file_ended) {
        carried_count_ = count - at;
        std::memcpy(carried_, units + at, carried_count_);
        return length;
    }

    // What the file ends with: a high surrogate without its low one, a lone
    // byte, or both.
    for (; at < count; at += 2)
        add(replacement, text, length);
    if (carriage_return_held_)
        text[length++] = '\r';
    text_ended_ = true;
    return length;
}
