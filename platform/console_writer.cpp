#include "console_writer.h"

#include <windows.h>

#include "console_text.h"

namespace {

HANDLE console = INVALID_HANDLE_VALUE;
ConsoleText console_text;
ConsolePiece piece;

// A surrogate pair is never split between two pieces, so never between two
// calls unless the console itself takes part of a piece.
bool send_piece(std::size_t count) {
    const char16_t *units = piece;
    DWORD left = static_cast<DWORD>(count);
    while (left > 0) {
        DWORD written = 0;
        if (!WriteConsoleW(console, units, left, &written, nullptr) || written == 0)
            return false;
        units += written;
        left -= written;
    }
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
    while (count > 0) {
        const ConsoleText::Converted converted = console_text.convert(text, count, piece);
        if (!send_piece(converted.units))
            return false;
        text += converted.bytes_taken;
        count -= converted.bytes_taken;
    }
    return true;
}

bool finish_console_text() { return send_piece(console_text.finish(piece)); }
