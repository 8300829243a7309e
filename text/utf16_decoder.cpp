#include "utf16_decoder.h"

#include <cstring>

#include "utf8.h"

namespace {

constexpr char32_t replacement = 0xFFFD, substitute = 0x1A;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

char32_t unit_at(const unsigned char *bytes, ByteOrder order) {
    return order == ByteOrder::little_endian ? char32_t{bytes[0]} | char32_t{bytes[1]} << 8
                                             : char32_t{bytes[0]} << 8 | char32_t{bytes[1]};
}

struct Character {
    char32_t value;
    std::size_t size; // its bytes, 2 or 4; 0 where more are needed to tell
};

// The character that the first of `count` bytes begin.
Character character_at(const unsigned char *bytes, std::size_t count, ByteOrder order) {
    if (count < 2)
        return {0, 0};
    const char32_t unit = unit_at(bytes, order);
    if (is_low_surrogate(unit))
        return {replacement, 2};
    if (!is_high_surrogate(unit))
        return {unit, 2};
    if (count < 4)
        return {0, 0};
    const char32_t low = unit_at(bytes + 2, order);
    if (!is_low_surrogate(low))
        return {replacement, 2};
    return {0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), 4};
}

// The UTF-8 written so far and the CR that waits, held in locals while a
// call decodes rather than read from the decoder again after every byte
// written; the text controls as text streams read them, where they
// translate.
template <bool translate_text_controls> struct Output {
    unsigned char *text;
    std::size_t length;
    bool carriage_return_held;

    // Adds a character to the text; false for the one that ends it.
    bool add(char32_t character) {
        if constexpr (translate_text_controls) {
            if (carriage_return_held && character != '\n')
                text[length++] = '\r';
            carriage_return_held = character == '\r';
            if (character == '\r')
                return true;
            if (character == substitute)
                return false;
        }
        length += put_utf8(character, text + length);
        return true;
    }
};

} // namespace

Utf16Decoder::Utf16Decoder(ByteOrder order, bool translate_text_controls, Utf16AsciiStep ascii_step)
    : order_(order), translate_text_controls_(translate_text_controls), ascii_step_(ascii_step) {}

// Each setting of the text controls is a loop of its own, as in the ASCII
// step's kernels.
std::size_t Utf16Decoder::decode(const unsigned char *bytes, std::size_t count,
                                 unsigned char *text) {
    if (ended_)
        return 0;
    return translate_text_controls_ ? decode_units<true>(bytes, count, text)
                                    : decode_units<false>(bytes, count, text);
}

// Two bytes of UTF-16 take at most three of UTF-8, and a pair's four take
// four; the character that the last call cut takes at most seven, with a
// held CR, for the one byte that completes it.
template <bool translate_text_controls>
std::size_t Utf16Decoder::decode_units(const unsigned char *bytes, std::size_t count,
                                       unsigned char *text) {
    const ByteOrder order = order_;
    const Utf16AsciiStep ascii_step = ascii_step_;
    Output<translate_text_controls> output{text, 0, carriage_return_held_};
    const auto end_text = [&] {
        ended_ = true;
        carried_count_ = 0;
        carriage_return_held_ = false;
        return output.length;
    };

    // The character that the last call cut, completed a byte at a time.
    std::size_t at = 0;
    while (carried_count_ > 0) {
        const Character character = character_at(carried_, carried_count_, order);
        if (character.size == 0 && at == count)
            break;
        if (character.size == 0) {
            carried_[carried_count_++] = bytes[at++];
            continue;
        }
        carried_count_ -= character.size;
        std::memmove(carried_, carried_ + character.size, carried_count_);
        if (!output.add(character.value))
            return end_text();
    }

    while (count - at >= 2) {
        // ASCII, the bulk of most Western text, many units at a time, unless
        // a CR is held, which the next unit settles.
        if (!output.carriage_return_held) {
            const std::size_t taken = ascii_step(bytes + at, (count - at) / 2, text + output.length,
                                                 order, translate_text_controls);
            at += 2 * taken;
            output.length += taken;
            if (count - at < 2)
                break;
        }
        const Character character = character_at(bytes + at, count - at, order);
        if (character.size == 0)
            break;
        at += character.size;
        if (!output.add(character.value))
            return end_text();
    }
    std::memcpy(carried_ + carried_count_, bytes + at, count - at);
    carried_count_ += count - at;
    carriage_return_held_ = output.carriage_return_held;
    return output.length;
}

// What the text ends with: a high surrogate without its low one, a lone
// byte, or both; and a CR that no LF followed.
std::size_t Utf16Decoder::finish(unsigned char *text) {
    Output<true> output{text, 0, carriage_return_held_};
    for (std::size_t at = 0; at < carried_count_; at += 2)
        output.add(replacement);
    if (output.carriage_return_held)
        text[output.length++] = '\r';
    carried_count_ = 0;
    carriage_return_held_ = false;
    ended_ = false;
    return output.length;
}
