/*
 * A key's bytes run through a state machine: take() has continues_with() test each byte against
 * the current state before add() moves the state on. The state lasts between calls, so a key may
 * arrive in pieces. Nothing here leaves the ended state.
 */
#include "key_bytes.h"

namespace {

constexpr unsigned char escape = 0x1b;

} // namespace

std::size_t KeyBytes::take(const unsigned char *bytes, std::size_t count) {
    std::size_t taken = 0;
    while (taken < count && !ended()) {
        if (!continues_with(bytes[taken])) {
            // The refused byte is not counted as taken, so the caller still holds it for the next
            // key.
            state_ = State::ended;
            break;
        }
        add(bytes[taken]);
        ++taken;
    }
    return taken;
}

bool KeyBytes::continues_with(unsigned char byte) const {
    switch (state_) {
    case State::nothing:
        return true;
    case State::escape:
        return byte != escape;
    case State::sequence_start:
    case State::sequence:
        return byte >= 0x20 && byte <= 0x7e;
    case State::final_byte:
        return byte >= 0x40 && byte <= 0x7e;
    case State::letter:
        return (byte & 0xc0) == 0x80;
    case State::ended:
        break;
    }
    return false;
}

void KeyBytes::add(unsigned char byte) {
    switch (state_) {
    case State::nothing:
        start_key(byte);
        return;
    case State::escape:
        if (byte == '[' || byte == 'O')
            state_ = State::sequence_start;
        else
            start_key(byte); // Alt with the key
        return;
    case State::sequence_start:
        // Tested first, since "[" (0x5B) would otherwise count as a final byte below.
        if (byte == '[') { // the Linux console's function keys
            state_ = State::final_byte;
            return;
        }
        [[fallthrough]];
    case State::sequence:
        // continues_with() has already limited the byte to 0x20 to 0x7E, so in ESC [ 1 ; 5 C only
        // the C (0x43) ends the key.
        state_ = byte <= 0x3f ? State::sequence : State::ended;
        return;
    case State::final_byte:
        state_ = State::ended;
        return;
    case State::letter:
        if (--continuation_bytes_ == 0)
            state_ = State::ended;
        return;
    case State::ended:
        return;
    }
}

void KeyBytes::start_key(unsigned char byte) {
    if (byte == escape) {
        state_ = State::escape;
    } else if (byte >= 0xc2 && byte <= 0xf4) {
        // 0xC3 awaits one more byte, 0xE2 two, 0xF0 three.
        continuation_bytes_ = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : 1;
        state_ = State::letter;
    } else {
        state_ = State::ended;
    }
}
