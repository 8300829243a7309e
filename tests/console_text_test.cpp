// The text that a Windows console is shown, in-process: a table of the rules
// that console_text.h gives, each written whole, cut between two calls at
// every byte and a byte a call; characters at every place around the ends of
// the console's pieces; and random bytes in random calls against a model of
// the rules written here, which decodes by the table of well-formed UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "call_sizes.h"
#include "console_text.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Units = std::u16string;

Bytes bytes_of(const std::string &text) { return Bytes(text.begin(), text.end()); }

std::string hex(unsigned value, int digits) {
    char text[9];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// A few items either side of `at`, in hex, the one at `at` in brackets.
template <typename Items>
std::string window(const Items &items, std::size_t at, std::size_t either_side, int digits) {
    const std::size_t from = at > either_side ? at - either_side : 0;
    const std::size_t to = std::min(items.size(), at + either_side + 1);
    std::string text = from > 0 ? "..." : "";
    for (std::size_t i = from; i < to; ++i) {
        const std::string item = hex(items[i], digits);
        text += (i > from ? " " : "") + (i == at ? "[" + item + "]" : item);
    }
    if (at >= items.size())
        text += " []";
    return text + (to < items.size() ? " ..." : "");
}

// The first unit at which two texts differ.
std::size_t first_difference(const Units &shown, const Units &expected) {
    std::size_t at = 0;
    while (at < shown.size() && at < expected.size() && shown[at] == expected[at])
        ++at;
    return at;
}

// The units around it in both, shortly.
std::string difference_at(const Units &shown, const Units &expected, std::size_t at) {
    return "unit " + std::to_string(at) + " of " + std::to_string(shown.size()) + " differs (" +
           std::to_string(expected.size()) + " expected):\n    shown    " +
           window(shown, at, 4, 4) + "\n    expected " + window(expected, at, 4, 4);
}

struct Shown {
    Units units;
    std::string fault; // what was wrong with a piece, if anything
};

// The text of these bytes written in calls of the given sizes, then
// finished, each call converted piece by piece as the console writer does.
Shown show(const Bytes &bytes, const std::vector<std::size_t> &calls) {
    // On the heap and of its exact size, so that a sanitizer sees a unit
    // written past it.
    const std::unique_ptr<ConsolePiece[]> pieces(new ConsolePiece[1]);
    ConsolePiece &piece = pieces[0];
    ConsoleText text;
    Shown shown;
    std::size_t from = 0;
    for (const std::size_t call : calls)
        for (std::size_t left = call; left > 0;) {
            const ConsoleText::Converted converted = text.convert(bytes.data() + from, left, piece);
            if (converted.bytes_taken == 0 || converted.bytes_taken > left ||
                converted.units > console_piece_units)
                return {shown.units, "a piece of " + std::to_string(converted.units) +
                                         " units took " + std::to_string(converted.bytes_taken) +
                                         " of " + std::to_string(left) + " bytes"};
            shown.units.append(piece, converted.units);
            if (converted.units > 0 && (piece[converted.units - 1] & 0xFC00) == 0xD800)
                return {shown.units, "a piece ends inside a surrogate pair, at unit " +
                                         std::to_string(shown.units.size())};
            from += converted.bytes_taken;
            left -= converted.bytes_taken;
        }
    shown.units.append(piece, text.finish(piece));
    return shown;
}

// What is wrong with the text of these bytes in these calls, if anything.
std::string fault_of(const Bytes &bytes, const std::vector<std::size_t> &calls,
                     const Units &expected) {
    const Shown shown = show(bytes, calls);
    if (!shown.fault.empty())
        return shown.fault;
    const std::size_t at = first_difference(shown.units, expected);
    return shown.units == expected ? "" : difference_at(shown.units, expected, at);
}

// ---- The rules, a row each ----

// Code page 437's glyphs for the C0 controls, NUL as a blank, tab and line
// feed as they act.
const Units control_glyphs = u" ☺☻♥♦♣♠•◘\t\n♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";

// Windows-1252's characters for the bytes 0x80 to 0x9F, the five that it
// leaves unassigned as U+FFFD.
const Units windows_1252_high = u"€\uFFFD‚ƒ„…†‡ˆ‰Š‹Œ\uFFFDŽ\uFFFD\uFFFD‘’“”•–—˜™š›œ\uFFFDžŸ";

struct Row {
    std::string name;
    std::string bytes;
    Units shown;
};

std::vector<Row> rules() {
    std::vector<Row> rows = {
        {"ASCII", "uno due", u"uno due"},
        {"UTF-8 of two bytes", "perch\xC3\xA9 citt\xC3\xA0", u"perché città"},
        {"UTF-8 of three bytes", "2 \xE2\x82\xAC", u"2 €"},
        {"UTF-8 of four bytes, a surrogate pair", "\xF0\x9D\x90\x80!", u"𝐀!"},
        {"the lowest of each length", "\xC2\xA0\xE0\xA0\x80\xF0\x90\x80\x80",
         u"\u00A0\u0800\U00010000"},
        {"the highest of each length", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         u"\u07FF\uFFFF\U0010FFFF"},
        {"the neighbours of the surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
        {"overlong forms of two bytes", "\xC0\xAF \xC1\xBF", u"À¯ Á¿"},
        {"overlong forms of three bytes", "\xE0\x80\xAF \xE0\x9F\xBF", u"à€¯ àŸ¿"},
        {"overlong forms of four bytes", "\xF0\x80\x80\xAF \xF0\x8F\xBF\xBF", u"ð€€¯ ð\uFFFD¿¿"},
        {"surrogates", "\xED\xA0\x80 \xED\xBF\xBF", u"í\u00A0€ í¿¿"},
        {"over U+10FFFF", "\xF4\x90\x80\x80 \xF5\x80\x80\x80 \xF7\xBF\xBF\xBF",
         u"ô\uFFFD€€ õ€€€ ÷¿¿¿"},
        {"lead bytes of five and six bytes", "\xF8\x88\x80\x80\x80 \xFC\x84", u"øˆ€€€ ü„"},
        {"FE and FF", "\xFE\xFF", u"þÿ"},
        {"continuation bytes alone", "\x80\xBF", u"€¿"},
        {"the 1252 bytes 80 to 9F, the five unassigned as U+FFFD",
         "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F"
         "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F",
         windows_1252_high},
        {"a 1252 file's accents", "perch\xE9 citt\xE0 caff\xE8", u"perché città caffè"},
        {"1252 bytes that form UTF-8: \xC3\x83\xC2\xA9", "\xC3\xA9", u"é"},
        {"a sequence cut by a letter", "\xE2\x82x", u"â‚x"},
        {"a sequence cut by a blank", "\xF0\x9F\x98 x", u"ðŸ˜ x"},
        {"a sequence cut by a line feed", "\xF0\x9F\x98\n", u"ðŸ˜\r\n"},
        {"a sequence cut by the lead byte of another", "\xC3\xC3\xA9", u"Ãé"},
        {"a sequence cut by the end of the text", "caff\xC3", u"caffÃ"},
        {"four bytes cut by the end of the text", "\xF0\x9F\x98", u"ðŸ˜"},
        {"DEL", "x\x7Fy", u"x⌂y"},
        {"C1 controls as U+FFFD", "\xC2\x80\xC2\x9B\xC2\x9D\xC2\x9F\xC2\xA0",
         u"\uFFFD\uFFFD\uFFFD\uFFFD\u00A0"},
        {"a byte-order mark first", "\xEF\xBB\xBFperch\xC3\xA9", u"perché"},
        {"a byte-order mark later", "uno\xEF\xBB\xBFtre", u"unotre"},
        {"a byte-order mark cut short", "\xEF\xBBx", u"ï»x"},
        {"line feeds as CR LF", "uno\ndue\n\n", u"uno\r\ndue\r\n\r\n"},
        {"a CR before a line feed, a control as any other", "uno\r\n", u"uno♪\r\n"},
        {"a tab", "a\tb", u"a\tb"},
        {"nothing", "", u""},
    };
    for (unsigned byte = 0; byte < 0x20; ++byte)
        rows.push_back({"control " + hex(byte, 2), std::string(1, static_cast<char>(byte)),
                        byte == '\n' ? u"\r\n" : Units(1, control_glyphs[byte])});
    std::string latin_1;
    Units latin_1_shown;
    for (unsigned byte = 0xA0; byte <= 0xFF; ++byte) {
        latin_1 += {static_cast<char>(byte), ' '};
        latin_1_shown += {static_cast<char16_t>(byte), u' '};
    }
    rows.push_back({"the bytes A0 to FF alone, as Latin-1's", latin_1, latin_1_shown});
    return rows;
}

TEST(ConsoleText, ShowsEachRuleWrittenWholeAndCutAtEveryByte) {
    for (const Row &row : rules()) {
        const Bytes bytes = bytes_of(row.bytes);
        for (const auto &[way, calls] : ways_in_calls(bytes.size())) {
            const std::string fault = fault_of(bytes, calls, row.shown);
            if (!fault.empty()) {
                ADD_FAILURE() << row.name << ", " << way << ": " << fault;
                break;
            }
        }
    }
}

TEST(ConsoleText, FinishesACutSequenceAndStartsAnew) {
    ConsolePiece piece;
    ConsoleText text;
    const unsigned char euro[] = {0xE2, 0x82, 0xAC};
    EXPECT_EQ(text.convert(euro, 2, piece).units, 0u);
    EXPECT_EQ(Units(piece, text.finish(piece)), u"â‚");
    const ConsoleText::Converted rest = text.convert(euro + 2, 1, piece);
    EXPECT_EQ(Units(piece, rest.units), u"¬") << "the rest of the sequence after the finish";
    EXPECT_EQ(text.finish(piece), 0u) << "a second finish";
}

// ---- The ends of the console's pieces ----

TEST(ConsoleText, ShowsACharacterAtEveryPlaceAroundTheEndOfAPiece) {
    const Row characters[] = {
        {"é", "\xC3\xA9", u"é"},
        {"€", "\xE2\x82\xAC", u"€"},
        {"𝐀", "\xF0\x9D\x90\x80", u"𝐀"},
        {"a line feed", "\n", u"\r\n"},
        {"a sequence cut by a line feed", "\xF0\x9F\x98\n", u"ðŸ˜\r\n"},
        {"a byte-order mark", "\xEF\xBB\xBF", u""},
        {"a 1252 byte", "\x92", u"’"},
    };
    // Where the pieces of a text of ASCII end, a byte a unit.
    const std::size_t length = 3 * console_piece_units;
    const Bytes filler(length, 'a');
    std::vector<std::size_t> piece_ends;
    {
        ConsolePiece piece;
        ConsoleText text;
        for (std::size_t from = 0; from < length;) {
            from += text.convert(filler.data() + from, length - from, piece).bytes_taken;
            if (from < length)
                piece_ends.push_back(from);
        }
    }
    ASSERT_GE(piece_ends.size(), 2u);
    for (const Row &character : characters)
        for (const std::size_t end : piece_ends)
            for (std::size_t before = end - 8; before <= end + 2; ++before) {
                Bytes bytes(before, 'a');
                bytes.insert(bytes.end(), character.bytes.begin(), character.bytes.end());
                bytes.resize(length, 'z');
                Units expected(before, u'a');
                expected += character.shown;
                expected.resize(expected.size() + length - before - character.bytes.size(), u'z');
                const std::string fault = fault_of(bytes, {length}, expected);
                if (!fault.empty()) {
                    ADD_FAILURE() << character.name << " after " << before
                                  << " bytes of ASCII, a piece ending after " << end << ": "
                                  << fault;
                    break;
                }
            }
}

// ---- Random bytes against a model ----

// Unicode's table of the well-formed byte sequences: the range of each byte.
struct WellFormed {
    std::size_t length;
    unsigned char lowest[4];
    unsigned char highest[4];
};

const WellFormed well_formed[] = {
    {1, {0x00}, {0x7F}},
    {2, {0xC2, 0x80}, {0xDF, 0xBF}},
    {3, {0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}},
    {3, {0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}},
    {3, {0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}},
    {3, {0xEE, 0x80, 0x80}, {0xEF, 0xBF, 0xBF}},
    {4, {0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}},
    {4, {0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}},
    {4, {0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}},
};

// The length of the well-formed sequence at `at`, 0 for none.
std::size_t well_formed_at(const Bytes &bytes, std::size_t at) {
    for (const WellFormed &form : well_formed) {
        std::size_t k = 0;
        while (k < form.length && at + k < bytes.size() && bytes[at + k] >= form.lowest[k] &&
               bytes[at + k] <= form.highest[k])
            ++k;
        if (k == form.length)
            return k;
    }
    return 0;
}

struct Modelled {
    Units units;
    std::vector<std::size_t> origins; // the byte at which each unit's character starts
};

// The rules, a character at a time over the whole text: a well-formed
// sequence is its character, any other byte its 1252 character.
Modelled model(const Bytes &bytes) {
    Modelled modelled;
    const auto put = [&](const Units &units, std::size_t origin) {
        modelled.units += units;
        modelled.origins.resize(modelled.units.size(), origin);
    };
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = well_formed_at(bytes, at);
        if (length == 0) {
            const unsigned char byte = bytes[at];
            put(Units(1, byte >= 0x80 && byte < 0xA0 ? windows_1252_high[byte - 0x80]
                                                     : static_cast<char16_t>(byte)),
                at);
            ++at;
            continue;
        }
        const unsigned char lead_bits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        char32_t character = bytes[at] & lead_bits[length];
        for (std::size_t k = 1; k < length; ++k)
            character = character * 64 + (bytes[at + k] - 0x80u);
        if (character == 0xFEFF)
            put(u"", at);
        else if (character == '\n')
            put(u"\r\n", at);
        else if (character < 0x20)
            put(Units(1, control_glyphs[character]), at);
        else if (character == 0x7F)
            put(u"⌂", at);
        else if (character >= 0x80 && character < 0xA0)
            put(u"\uFFFD", at);
        else if (character >= 0x10000)
            put({static_cast<char16_t>(0xD7C0 + (character >> 10)),
                 static_cast<char16_t>(0xDC00 | (character & 0x3FF))},
                at);
        else
            put(Units(1, static_cast<char16_t>(character)), at);
        at += length;
    }
    return modelled;
}

// Text that meets every rule: ASCII and controls, well-formed sequences and
// the edges of their ranges, sequences cut short, bytes of every value.
Bytes random_text(std::mt19937 &random, std::size_t length) {
    std::uniform_int_distribution<int> kind(0, 9), any_byte(0, 255);
    std::uniform_int_distribution<std::size_t> form(0, std::size(well_formed) - 1);
    const char *const specials[] = {"\n", "\r\n", "\t", "\xEF\xBB\xBF", "\xC2\x9B", "\x7F"};
    std::uniform_int_distribution<std::size_t> special(0, std::size(specials) - 1);
    Bytes bytes;
    while (bytes.size() < length) {
        const int k = kind(random);
        const WellFormed &chosen = well_formed[form(random)];
        if (k < 3) {
            bytes.push_back(static_cast<unsigned char>(k == 0 ? any_byte(random) % 0x20
                                                              : 'a' + any_byte(random) % 26));
        } else if (k < 8) {
            // A sequence of the form, its bytes in range, at an edge of it
            // or just past one, and perhaps cut short.
            const std::size_t count = k == 7 ? 1 + random() % chosen.length : chosen.length;
            for (std::size_t i = 0; i < count; ++i) {
                const int place = any_byte(random) % 8;
                const int lowest = chosen.lowest[i], highest = chosen.highest[i];
                int byte = place == 0   ? lowest
                           : place == 1 ? highest
                           : place == 2 ? lowest - 1
                           : place == 3 ? highest + 1
                                        : lowest + any_byte(random) % (highest - lowest + 1);
                bytes.push_back(static_cast<unsigned char>(std::clamp(byte, 0, 255)));
            }
        } else if (k == 8) {
            const std::string text = specials[special(random)];
            bytes.insert(bytes.end(), text.begin(), text.end());
        } else {
            bytes.push_back(static_cast<unsigned char>(any_byte(random)));
        }
    }
    bytes.resize(length);
    return bytes;
}

// Call sizes, in twentieths of the calls: none; a few bytes or none; up to
// 300; up to three pieces.
const std::vector<CallKind> random_call_sizes = {
    {1, 0, 0}, {14, 0, 8}, {4, 0, 300}, {1, 0, 3 * console_piece_units}};

// The case that failed: its seed, a few bytes around the fault in hex, and
// where calls end among them.
std::string random_case(unsigned seed, const Bytes &bytes, const std::vector<std::size_t> &calls,
                        std::size_t at) {
    std::string text = "seed " + std::to_string(seed) + ", " + std::to_string(bytes.size()) +
                       " bytes in " + std::to_string(calls.size()) + " calls; at byte " +
                       std::to_string(at) + ": " + window(bytes, at, 8, 2);
    std::string ends;
    std::size_t end = 0;
    for (const std::size_t call : calls) {
        end += call;
        if (call > 0 && end + 8 >= at && end <= at + 9 && end < bytes.size())
            ends += (ends.empty() ? "" : ", ") + std::to_string(end);
    }
    return text + (ends.empty() ? "" : "; calls end before bytes " + ends);
}

TEST(ConsoleText, MatchesTheModelOnRandomBytesInRandomCalls) {
    for (unsigned seed = 0; seed < 3000; ++seed) {
        std::mt19937 random(seed);
        const std::size_t length = seed % 100 == 0 ? 3 * console_piece_units : random() % 200;
        const Bytes bytes = random_text(random, length);
        const std::vector<std::size_t> calls = random_calls(random, length, random_call_sizes);
        const Modelled expected = model(bytes);
        const Shown shown = show(bytes, calls);
        const std::size_t at = first_difference(shown.units, expected.units);
        if (shown.fault.empty() && shown.units == expected.units)
            continue;
        const std::size_t byte = at < expected.origins.size() ? expected.origins[at] : length;
        FAIL() << random_case(seed, bytes, calls, byte) << "\n  "
               << (shown.fault.empty() ? difference_at(shown.units, expected.units, at)
                                       : shown.fault);
    }
}

} // namespace
