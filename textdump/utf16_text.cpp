#include "utf16_text.h"

#include <cstdint>
#include <cstring>

#include "binary_mode.h"

namespace {

Encoding encoding = Encoding::bytes;

// The first bytes of a file without a mark, read to look for one.
unsigned char first_bytes[2];
std::size_t first_count = 0;

// The end of a block that leaves a character unfinished: a high surrogate
// whose low one may follow, or the first byte of a unit. They are decoded
// with the next block.
unsigned char carried[3];
std::size_t carried_count = 0;

// Under the text stream's rules, a CR waits for the next character, which
// may be in the next block: a LF after it stands for both.
bool carriage_return_held = false;

bool text_ended = false;

constexpr char32_t replacement = 0xFFFD;

char32_t unit_at(const unsigned char *bytes) {
    return encoding == Encoding::utf16_little_endian ? char32_t{bytes[0]} | char32_t{bytes[1]} << 8
                                                     : char32_t{bytes[0]} << 8 | char32_t{bytes[1]};
}

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// The bits that are 0 in four units of ASCII, in the file's byte order.
unsigned char non_ascii_bits[8];

// Four units of ASCII, the bulk of most Western text, are put in one step,
// unless the text stream's rules have a say in them; what was put before
// that showed is written over.
bool put_four_ascii(const unsigned char *units, unsigned char *end) {
    std::uint64_t four, bits;
    std::memcpy(&four, units, 8);
    std::memcpy(&bits, non_ascii_bits, 8);
    if ((four & bits) != 0 || (text_streams_translate && carriage_return_held))
        return false;
    const std::size_t low_byte = encoding == Encoding::utf16_little_endian ? 0 : 1;
    for (std::size_t unit = 0; unit < 4; ++unit) {
        end[unit] = units[2 * unit + low_byte];
        if (text_streams_translate && (end[unit] == '\r' || end[unit] == 0x1A))
            return false;
    }
    return true;
}

std::size_t put_utf8(char32_t character, unsigned char *bytes) {
    if (character < 0x80) {
        bytes[0] = static_cast<unsigned char>(character);
        return 1;
    }
    if (character < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | character >> 6);
        bytes[1] = static_cast<unsigned char>(0x80 | (character & 0x3F));
        return 2;
    }
    if (character < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | character >> 12);
        bytes[1] = static_cast<unsigned char>(0x80 | (character >> 6 & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (character & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<unsigned char>(0xF0 | character >> 18);
    bytes[1] = static_cast<unsigned char>(0x80 | (character >> 12 & 0x3F));
    bytes[2] = static_cast<unsigned char>(0x80 | (character >> 6 & 0x3F));
    bytes[3] = static_cast<unsigned char>(0x80 | (character & 0x3F));
    return 4;
}

// Adds a character to the text; false for the one that ends it, Ctrl-Z,
// where text streams end there.
bool add(char32_t character, unsigned char *text, std::size_t &length) {
    if (text_streams_translate) {
        if (carriage_return_held && character != '\n')
            text[length++] = '\r';
        carriage_return_held = character == '\r';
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
std::size_t decode_next_block(std::FILE *input, unsigned char *text, std::size_t capacity) {
    const std::size_t wanted = capacity / 2;
    unsigned char *const units = text + capacity - wanted - carried_count;
    std::memcpy(units, carried, carried_count);
    const std::size_t read = std::fread(units + carried_count, 1, wanted, input);
    const bool file_ended = read < wanted;
    const std::size_t count = carried_count + read;
    carried_count = 0;

    std::size_t length = 0;
    std::size_t at = 0;
    while (count - at >= 2) {
        if (count - at >= 8 && put_four_ascii(units + at, text + length)) {
            length += 4;
            at += 8;
            continue;
        }
        char32_t character = unit_at(units + at);
        std::size_t size = 2;
        if (is_high_surrogate(character)) {
            if (count - at < 4)
                break;
            const char32_t low = unit_at(units + at + 2);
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
            text_ended = true;
            return length;
        }
    }
    if (!file_ended) {
        carried_count = count - at;
        std::memcpy(carried, units + at, carried_count);
        return length;
    }

    // What the file ends with: a high surrogate without its low one, a lone
    // byte, or both.
    for (; at < count; at += 2)
        add(replacement, text, length);
    if (carriage_return_held)
        text[length++] = '\r';
    text_ended = true;
    return length;
}

void start_decoding() {
    carried_count = 0;
    carriage_return_held = false;
    text_ended = false;
}

} // namespace

// The mark is looked for in the file's bytes as they are. A file without
// one is then read as text: where text streams translate, from its start
// again, or, on a stream that cannot go back, after its first bytes as read.
Encoding start_text(std::FILE *input) {
    read_in_binary_mode(input);
    first_count = std::fread(first_bytes, 1, 2, input);
    encoding = Encoding::bytes;
    if (first_count == 2 && first_bytes[0] == 0xFF && first_bytes[1] == 0xFE)
        encoding = Encoding::utf16_little_endian;
    if (first_count == 2 && first_bytes[0] == 0xFE && first_bytes[1] == 0xFF)
        encoding = Encoding::utf16_big_endian;
    if (encoding == Encoding::bytes) {
        if (text_streams_translate && std::fseek(input, 0, SEEK_SET) == 0)
            first_count = 0;
        read_in_text_mode(input);
        return encoding;
    }
    first_count = 0;
    const std::size_t low_byte = encoding == Encoding::utf16_little_endian ? 0 : 1;
    for (std::size_t at = 0; at < 8; ++at)
        non_ascii_bits[at] = at % 2 == low_byte ? 0x80 : 0xFF;
    start_decoding();
    return encoding;
}

// The rewind before this has shown that the stream can be moved.
void restart_text(std::FILE *input) {
    std::fseek(input, 2, SEEK_SET);
    start_decoding();
}

std::size_t read_text(std::FILE *input, unsigned char *text, std::size_t capacity) {
    if (encoding == Encoding::bytes) {
        const std::size_t given = first_count;
        std::memcpy(text, first_bytes, given);
        first_count = 0;
        return given + std::fread(text + given, 1, capacity - given, input);
    }
    std::size_t length = 0;
    while (length == 0 && !text_ended)
        length = decode_next_block(input, text, capacity);
    return length;
}
