#pragma once

// A character's UTF-8 bytes.

#include <cstddef>

// Puts the bytes of `character` (at most U+10FFFF, no surrogate) into
// `bytes`, which has room for four, and returns how many.
inline std::size_t put_utf8(char32_t character, unsigned char *bytes) {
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
