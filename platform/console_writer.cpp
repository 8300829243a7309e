#include "console_writer.h"

#include <windows.h>

namespace {

HANDLE console = INVALID_HANDLE_VALUE;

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

// The console is handed the text in pieces of at most this many UTF-16 units.
constexpr std::size_t piece_capacity = 8 * 1024;
wchar_t piece[piece_capacity];
std::size_t piece_count = 0;

bool send_piece() {
    const wchar_t *units = piece;
    DWORD left = static_cast<DWORD>(piece_count);
    piece_count = 0;
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, units, left, &written, nullptr) || written == 0)
            return false;
        units += written;
        left -= written;
    }
    return true;
}

// Adds one character to the piece; a surrogate pair is never split between
// two pieces.
bool add(char32_t character) {
    const std::size_t units = character > 0xFFFF ? 2 : 1;
    if (piece_count + units > piece_capacity && !send_piece())
        return false;
    if (units == 2) {
        character -= 0x10000;
        piece[piece_count++] = static_cast<wchar_t>(0xD800 + (character >> 10));
        piece[piece_count++] = static_cast<wchar_t>(0xDC00 + (character & 0x3FF));
    } else {
        piece[piece_count++] = static_cast<wchar_t>(character);
    }
    return true;
}

// What the classic Windows console draws for the C0 controls, code page
// 437's glyphs, which every console font has: a listing shows what the file
// holds, and a console that hands its text on to a terminal (Windows
// Terminal, Wine's) would obey the controls instead, so that a file could
// set the title, clear the screen, colour the text or hide text behind
// other text. NUL is drawn as a blank; tab and line feed act as they do.
constexpr char16_t control_glyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x0009, 0x000A,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t delete_glyph = 0x2302;

// The byte-order mark that some editors put first in a UTF-8 file is not
// text to be seen; a line feed ends the line as the text stream ends it.
// The C1 controls, which some terminals obey as the C0 ones, are drawn as
// the unassigned 1252 bytes are.
bool show(char32_t character) {
    if (character == 0xFEFF)
        return true;
    if (character == '\n')
        return add('\r') && add('\n');
    if (character < 0x20)
        return add(control_glyphs[character]);
    if (character == 0x7F)
        return add(delete_glyph);
    if (character >= 0x80 && character < 0xA0)
        return add(0xFFFD);
    return add(character);
}

// A sequence begun but not yet complete: its bytes (at most three, for the
// longest sequence of four), its whole length and the bits gathered so far.
unsigned char pending[3];
std::size_t pending_count = 0;
std::size_t pending_length = 0;
char32_t pending_value = 0;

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

// Whether the byte continues the pending sequence. The second byte's range
// rules out overlong forms (after E0 and F0), surrogates (after ED) and
// values above U+10FFFF (after F4).
bool continues_sequence(unsigned char byte) {
    unsigned char lowest = 0x80, highest = 0xBF;
    if (pending_count == 1) {
        switch (pending[0]) {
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

// None of the pending bytes can begin a sequence of its own after the first
// (they are continuation bytes), so each shows as its 1252 character.
bool show_pending_bytes() {
    const std::size_t count = pending_count;
    pending_count = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (!show(windows_1252(pending[i])))
            return false;
    return true;
}

bool take(unsigned char byte) {
    if (pending_count > 0) {
        if (continues_sequence(byte)) {
            pending_value = (pending_value << 6) | static_cast<char32_t>(byte & 0x3F);
            if (pending_count + 1 < pending_length) {
                pending[pending_count++] = byte;
                return true;
            }
            pending_count = 0;
            return show(pending_value);
        }
        if (!show_pending_bytes())
            return false;
    }
    pending_length = sequence_length(byte);
    if (pending_length == 1)
        return show(byte);
    if (pending_length == 0)
        return show(windows_1252(byte));
    pending[0] = byte;
    pending_count = 1;
    pending_value = static_cast<char32_t>(byte & (0x7F >> pending_length));
    return true;
}

} // namespace

bool standard_output_is_console() {
    console = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode;
    return GetConsoleMode(console, &mode) != 0;
}

bool write_console_text(const void *bytes, std::size_t count) {
    const auto *text = static_cast<const unsigned char *>(bytes);
    for (std::size_t i = 0; i < count; ++i)
        if (!take(text[i]))
            return false;
    return send_piece();
}

bool finish_console_text() { return show_pending_bytes() && send_piece(); }
