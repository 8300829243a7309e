#pragma once

// The text that a Windows console is handed for a program's bytes. A console
// shows characters, not bytes: bytes written to it as they are would be read
// in the console's code page (850 in Italy), so that "perché" in UTF-8 would
// show as "perch├®". The bytes are read as UTF-8 and become the UTF-16 units
// of their characters, which the console shows whatever its code page.
//
// The decoder is strict: no overlong forms, no surrogates, nothing above
// U+10FFFF. A byte that does not begin a valid sequence shows as its
// Windows-1252 character (€ for 0x80, ’ for 0x92, è for 0xE8; U+FFFD for the
// five bytes 1252 leaves unassigned), so that a file saved in the ANSI code
// page reads right too and no byte goes unseen; a 1252 file whose bytes
// happen to form UTF-8 (Ã© is C3 A9) shows as UTF-8, which real text seldom
// does. A byte-order mark is not drawn; a line feed shows as CR LF and a tab
// as a tab. What the file holds is shown, never obeyed, so that no file can
// set the title, clear the screen or colour the text of a console that hands
// its text on to a terminal (Windows Terminal, Wine): every other control
// shows as the glyph that code page 437 draws for its byte (☺ for 01, ◘ for
// a backspace, ♪ for a lone CR, ← for ESC), NUL as a blank, DEL as ⌂, and
// the C1 controls U+0080 to U+009F as U+FFFD.
//
// A sequence cut by the end of the bytes at hand waits for its rest in the
// next call, so that text written in blocks shows as the same text written
// at once.

#include <cstddef>

// The console is handed the text in pieces of at most this many units, each
// a fixed buffer, so that memory does not grow with a write.
constexpr std::size_t console_piece_units = 8 * 1024;

using ConsolePiece = char16_t[console_piece_units];

class ConsoleText {
  public:
    struct Converted {
        std::size_t bytes_taken;
        std::size_t units;
    };

    // Takes bytes from the front of `bytes`, as many as the piece has room
    // for, and puts their units into it. A piece never ends inside a
    // surrogate pair, and takes at least one byte when `count` is not 0.
    Converted convert(const unsigned char *bytes, std::size_t count, ConsolePiece &piece);

    // Puts into the piece the bytes of a cut sequence that are still waiting,
    // one character each, and returns their units; the text then starts
    // anew.
    std::size_t finish(ConsolePiece &piece);

  private:
    bool continues_sequence(unsigned char byte) const;

    // A sequence begun but not yet complete: its bytes (at most three, for
    // the longest sequence of four), its whole length and the bits gathered
    // so far.
    unsigned char pending_[3] = {};
    std::size_t pending_count_ = 0;
    std::size_t pending_length_ = 0;
    char32_t pending_value_ = 0;
};
