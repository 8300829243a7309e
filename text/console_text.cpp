#include "console_text.h"

namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F. The five bytes that
// it leaves unassigned show as U+FFFD: their C1 controls would be invisible,
// and a console that hands its text on to a terminal (as Wine's does) would
// have some of them start a control string that swallows the text after it.
constexpr char32_t windows_1252_high[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

char32_t windows_1252(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? windows_1252_high[byte - 0x80] : byte;
}

// What the classic Windows console draws for the C0 controls, code page
// 437's glyphs, which every console font has. NUL is drawn as a blank; tab
// and line feed act as they do.
constexpr char16_t control_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x0009, 0x000A,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t delete_glyph = 0x2302;

// The most units that one byte adds to a piece: the three bytes of a cut
// sequence that it breaks, one character each, then itself a line feed.
constexpr std::size_t most_units_a_byte = 5;

// The length of the sequence that this byte begins; 0 for a byte that begins
// none (a continuation byte, the lead bytes of overlong forms, and those of
// values above U+10FFFF).
std::size_t sequence_length(unsigned char byte) {
    if (byte < 0x80)
        return 1;
    if (byte >= 0xC2 && byte <= 0xDF)
        return 2;
    if (byte >= 0xE0 && byte <= 0xEF)
        return 3;
    if (byte >= 0xF0 && byte <= 0xF4)
        return 4;
    return 0;
}

// A piece being filled.
struct Filling {
    char16_t *units;
    std::size_t count;

    void add(char32_t character) {
        if (character > 0xFFFF) {
            character -= 0x10000;
            units[count++] = static_cast<char16_t>(0xD800 + (character >> 10));
            units[count++] = static_cast<char16_t>(0xDC00 + (character & 0x3FF));
        } else {
            units[count++] = static_cast<char16_t>(character);
        }
    }

    // The byte-order mark that some editors put first in a UTF-8 file is not
    // text to be seen; a line feed ends the line as the text stream ends it.
    // The C1 controls, which some terminals obey as the C0 ones, are drawn as
    // the unassigned 1252 bytes are.
    void show(char32_t character) {
        if (character == 0xFEFF)
            return;
        if (character == '\n') {
            add('\r');
            add('\n');
        } else if (character < 0x20) {
            add(control_glyphs[character]);
        } else if (character == 0x7F) {
            add(delete_glyph);
        } else if (character >= 0x80 && character < 0xA0) {
            add(0xFFFD);
        } else {
            add(character);
        }
    }

    // The bytes of a sequence cut short: none of them can begin a sequence of
    // its own after the first (they are continuation bytes), so each shows
    // as its 1252 character.
    void show_bytes(const unsigned char *bytes, std::size_t byte_count) {
        for (std::size_t i = 0; i < byte_count; ++i)
            show(windows_1252(bytes[i]));
    }
};

} // namespace

// The second byte's range rules out overlong forms (after E0 and F0),
// surrogates (after ED) and values above U+10FFFF (after F4).
bool ConsoleText::continues_sequence(unsigned char byte) const {
    unsigned char lowest = 0x80, highest = 0xBF;
    if (pending_count_ == 1) {
        switch (pending_[0]) {
        case 0xE0:
            lowest = 0xA0;
            break;
        case 0xED:
            highest = 0x9F;
            break;
        case 0xF0:
            lowest = 0x90;
            break;
        case 0xF4:
            highest = 0x8F;
            break;
        }
    }
    return byte >= lowest && byte <= highest;
}

ConsoleText::Converted ConsoleText::convert(const unsigned char *bytes, std::size_t count,
                                            ConsolePiece &piece) {
    Filling filling{piece, 0};
    std::size_t taken = 0;
    for (; taken < count && filling.count + most_units_a_byte <= console_piece_units; ++taken) {
        const unsigned char byte = bytes[taken];
        if (pending_count_ > 0) {
            if (continues_sequence(byte)) {
                pending_value_ = (pending_value_ << 6) | static_cast<char32_t>(byte & 0x3F);
                if (pending_count_ + 1 < pending_length_) {
                    pending_[pending_count_++] = byte;
                } else {
                    pending_count_ = 0;
                    filling.show(pending_value_);
                }
                continue;
            }
            filling.show_bytes(pending_, pending_count_);
            pending_count_ = 0;
        }
        pending_length_ = sequence_length(byte);
        if (pending_length_ == 1) {
            filling.show(byte);
        } else if (pending_length_ == 0) {
            filling.show(windows_1252(byte));
        } else {
            pending_[0] = byte;
            pending_count_ = 1;
            pending_value_ = static_cast<char32_t>(byte & (0x7F >> pending_length_));
        }
    }
    return {taken, filling.count};
}

std::size_t ConsoleText::finish(ConsolePiece &piece) {
    Filling filling{piece, 0};
    filling.show_bytes(pending_, pending_count_);
    pending_count_ = 0;
    return filling.count;
}
