#pragma once

// Where one key typed at a terminal ends, told by its bytes alone. A key
// sends one byte, the bytes of a UTF-8 letter, or an escape sequence: ESC,
// then "[" or "O", parameters and intermediates (0x20 to 0x3F), and a final
// byte (0x40 to 0x7E), as in ESC [ A or ESC [ 1 ; 5 C; the Linux console's
// function keys are ESC [ [ and one byte more. Escape before any other key
// but Escape is one key with it, as Alt with that key sends it.
//
// A key cut short (a lone Escape, a lone UTF-8 lead byte, a Latin-1 "è",
// ESC [ with no final byte) is known to have ended only by a byte that
// cannot continue it: a second Escape, a byte other than a continuation
// byte after a lead byte, Enter in a sequence. That byte is the next key's;
// the bytes given may end first, and the key then waits for its rest.

#include <cstddef>

class KeyBytes {
  public:
    // Takes bytes from the front of `bytes`, as far as the key goes, and
    // returns how many it took: all of them while the key goes on, none once
    // it has ended.
    std::size_t take(const unsigned char *bytes, std::size_t count);

    // Whether a byte of the key has come.
    bool begun() const { return state_ != State::nothing; }

    // Whether the key has ended: its last byte taken, or a byte met that
    // cannot continue it.
    bool ended() const { return state_ == State::ended; }

  private:
    enum class State { nothing, escape, sequence_start, sequence, final_byte, letter, ended };

    bool continues_with(unsigned char byte) const;
    void add(unsigned char byte);
    void start_key(unsigned char byte);

    State state_ = State::nothing;
    int continuation_bytes_ = 0; // those of the letter begun still to come
};
