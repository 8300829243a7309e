#pragma once

// UTF-16 decoded into UTF-8, a block at a time, as a file saved as UTF-16
// is read. The bytes are units of two, in either byte order. A surrogate
// pair is the character that it stands for; a high surrogate without its
// low one, a low one alone and a final odd byte are each U+FFFD; every other
// unit is its character, U+FEFF too, as a byte-order mark is the reader's to
// take at the start of a file, and one after the start is text. Each
// character becomes its UTF-8 bytes.
//
// Where text streams read CR LF as LF and end the input at Ctrl-Z, the
// decoded text follows the same rules when asked: CR LF becomes LF, a CR
// before anything else stays, and U+001A ends the text.
//
// What the end of a call's bytes cuts (a unit's first byte, a high surrogate
// whose low one may follow, and, under those rules, a CR) waits for the next
// call, so that text decoded in blocks is the same text decoded at once.

#include <cstddef>

#include "utf16_ascii.h"

class Utf16Decoder {
  public:
    // `translate_text_controls` as where text streams translate; the ASCII
    // step is any kernel of its table.
    Utf16Decoder(ByteOrder order, bool translate_text_controls, Utf16AsciiStep ascii_step);

    // Decodes `count` bytes (an odd count too) into `text`, which has room
    // for 3 * count / 2 + 8 bytes, and returns the length of the UTF-8
    // written. `text` may be in the bytes' own block, before them by
    // count / 2 + 40 bytes or more, as a reader decodes into the front of
    // the block that it read into: the writing stays behind the reading.
    std::size_t decode(const unsigned char *bytes, std::size_t count, unsigned char *text);

    // Whether U+001A has ended the text: nothing after it is decoded.
    bool ended() const { return ended_; }

    // Puts what still waits at the end of the text into `text`, which has
    // room for 8 bytes, and returns its length; the decoder then starts
    // anew.
    std::size_t finish(unsigned char *text);

  private:
    template <bool translate_text_controls>
    std::size_t decode_units(const unsigned char *bytes, std::size_t count, unsigned char *text);

    ByteOrder order_;
    bool translate_text_controls_;
    Utf16AsciiStep ascii_step_;

    // The bytes of a character cut by the end of the last call: a unit's
    // first byte, a high surrogate, or a high surrogate and the first byte
    // of the next unit; and, while they are completed, one more.
    unsigned char carried_[4] = {};
    std::size_t carried_count_ = 0;

    // Under the text streams' rules, a CR waits for the next character: a
    // LF after it stands for both.
    bool carriage_return_held_ = false;

    bool ended_ = false;
};
