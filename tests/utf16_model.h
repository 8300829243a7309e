#pragma once

// UTF-8 and UTF-16 as the tests write and read them, apart from the
// programs' own code: the bytes of characters in each, the characters that
// bytes of UTF-16 hold, and what a text stream that translates reads.

#include <cstddef>
#include <string>
#include <vector>

#include "utf16_ascii.h"

inline std::string utf8(char32_t character) {
    std::string bytes;
    if (character < 0x80) {
        bytes += static_cast<char>(character);
    } else if (character < 0x800) {
        bytes += static_cast<char>(0xC0 + character / 0x40);
        bytes += static_cast<char>(0x80 + character % 0x40);
    } else if (character < 0x10000) {
        bytes += static_cast<char>(0xE0 + character / 0x1000);
        bytes += static_cast<char>(0x80 + character / 0x40 % 0x40);
        bytes += static_cast<char>(0x80 + character % 0x40);
    } else {
        bytes += static_cast<char>(0xF0 + character / 0x40000);
        bytes += static_cast<char>(0x80 + character / 0x1000 % 0x40);
        bytes += static_cast<char>(0x80 + character / 0x40 % 0x40);
        bytes += static_cast<char>(0x80 + character % 0x40);
    }
    return bytes;
}

inline std::string utf8(const std::u32string &text) {
    std::string bytes;
    for (char32_t character : text)
        bytes += utf8(character);
    return bytes;
}

// A file of this text in UTF-16: a character beyond U+FFFF as a surrogate
// pair, any other value, a lone surrogate too, as one unit.
inline std::string utf16(const std::u32string &text, ByteOrder order, bool marked = true) {
    std::string bytes;
    auto put = [&bytes, order](char32_t unit) {
        const char high = static_cast<char>(unit / 0x100), low = static_cast<char>(unit % 0x100);
        bytes +=
            order == ByteOrder::little_endian ? std::string{low, high} : std::string{high, low};
    };
    if (marked)
        put(0xFEFF);
    for (char32_t character : text) {
        if (character > 0xFFFF) {
            put(0xD800 + (character - 0x10000) / 0x400);
            put(0xDC00 + (character - 0x10000) % 0x400);
        } else {
            put(character);
        }
    }
    return bytes;
}

// The characters of these bytes of UTF-16, all read at once: a pair's
// character, U+FFFD for each unit that is half of no pair and for a final
// odd byte.
inline std::u32string utf16_characters(const std::string &bytes, ByteOrder order) {
    std::vector<char32_t> units;
    for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const char32_t first = static_cast<unsigned char>(bytes[at]);
        const char32_t second = static_cast<unsigned char>(bytes[at + 1]);
        units.push_back(order == ByteOrder::little_endian ? first + second * 0x100
                                                          : first * 0x100 + second);
    }
    auto is_high = [](char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    auto is_low = [](char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    std::u32string text;
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (is_high(units[i]) && i + 1 < units.size() && is_low(units[i + 1])) {
            text += 0x10000 + (units[i] - 0xD800) * 0x400 + (units[i + 1] - 0xDC00);
            ++i;
        } else {
            text += is_high(units[i]) || is_low(units[i]) ? 0xFFFD : units[i];
        }
    }
    if (bytes.size() % 2 == 1)
        text += 0xFFFD;
    return text;
}

// What a text stream that translates, as the Windows run-time's does, reads
// of these bytes: CR LF as LF, and nothing from Ctrl-Z on.
inline std::string as_read_translated(const std::string &bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    return text;
}
