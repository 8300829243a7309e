// The UTF-16 decoder, in-process: a table of the rules that
// utf16_decoder.h gives, in each byte order, with and without the text
// streams' rules, by every ASCII step that this processor runs, each row
// decoded whole, cut between two calls at every byte and a byte a call; and
// random units in random calls against a model of the rules written here.
// Every call decodes into the front of its bytes' own block, as the reader
// does, in a block of the least size that the decoder's header allows.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "byte_comparison.h"
#include "call_sizes.h"
#include "utf16_decoder.h"
#include "utf16_model.h"

namespace {

struct Setting {
    ByteOrder order;
    bool translate_text_controls;
    Kernel<Utf16AsciiStep> kernel;

    std::string name() const {
        return std::string(order == ByteOrder::little_endian ? "little-endian" : "big-endian") +
               (translate_text_controls ? ", translating" : "") + ", " + kernel.name + " kernel";
    }
};

// Every byte order, with and without the text streams' rules, by every
// kernel that this processor runs.
std::vector<Setting> settings() {
    std::vector<Setting> all;
    for (const Kernel<Utf16AsciiStep> &kernel : runnable(utf16_ascii_kernels()))
        for (const ByteOrder order : {ByteOrder::little_endian, ByteOrder::big_endian})
            for (const bool translate : {false, true})
                all.push_back({order, translate, kernel});
    return all;
}

// The text of these bytes decoded in calls of the given sizes, then
// finished. Each call's bytes stand in a block of their own, after the
// least room before them that the decoder may write into, and the block
// ends where they do, so that a sanitizer sees any byte written past it.
std::string decoded_in_calls(const std::string &bytes, const std::vector<std::size_t> &calls,
                             const Setting &setting) {
    Utf16Decoder decoder(setting.order, setting.translate_text_controls, setting.kernel.function);
    std::string text;
    std::size_t from = 0;
    for (const std::size_t call : calls) {
        const std::size_t room = call / 2 + 40;
        const std::unique_ptr<unsigned char[]> block(new unsigned char[room + call]);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes.begin() + static_cast<std::ptrdiff_t>(from + call), block.get() + room);
        const std::size_t length = decoder.decode(block.get() + room, call, block.get());
        text.append(reinterpret_cast<const char *>(block.get()), length);
        from += call;
    }
    const std::unique_ptr<unsigned char[]> last(new unsigned char[8]);
    text.append(reinterpret_cast<const char *>(last.get()), decoder.finish(last.get()));
    return text;
}

// ---- The rules, a row each ----

const char32_t high = 0xD83D, low = 0xDE00; // U+1F600, as a pair

struct Row {
    std::string name;
    std::u32string units; // as utf16 writes them: a lone surrogate as itself
    std::string odd_byte; // a final byte after the units, if any
    std::u32string text;
    std::u32string translated; // under the text streams' rules
};

// A row whose text is the same under the text streams' rules.
Row row(std::string name, std::u32string units, std::u32string text, std::string odd_byte = "") {
    return {std::move(name), std::move(units), std::move(odd_byte), text, text};
}

std::vector<Row> rules() {
    const std::u32string long_run(70, U'x');
    return {
        row("nothing", U"", U""),
        row("ASCII", U"uno due", U"uno due"),
        row("UTF-8 of two bytes, the lowest and the highest", U"\u0080 perché \u07FF",
            U"\u0080 perché \u07FF"),
        row("UTF-8 of three bytes, the lowest and the highest", U"\u0800 € \uFFFF",
            U"\u0800 € \uFFFF"),
        row("UTF-8 of four bytes, pairs, the lowest and the highest",
            U"\U00010000 \U0001F600 \U0010FFFF", U"\U00010000 \U0001F600 \U0010FFFF"),
        row("a high surrogate before a letter", {U'a', high, U'b'}, U"a\uFFFDb"),
        row("a high surrogate before a pair", {high, high, low}, U"\uFFFD\U0001F600"),
        row("two high surrogates before a letter", {high, high, U'x'}, U"\uFFFD\uFFFDx"),
        row("a lone low surrogate", {U'c', low, U'd'}, U"c\uFFFDd"),
        row("a low surrogate before a high one at the end", {low, high}, U"\uFFFD\uFFFD"),
        row("a high surrogate at the end", {U'a', high}, U"a\uFFFD"),
        row("a final odd byte", U"ab", U"ab\uFFFD", "\x3D"),
        row("a high surrogate and a final odd byte", {U'a', high}, U"a\uFFFD\uFFFD", "\xD8"),
        row("a byte-order mark after the start, as text", U"\uFEFFuno\uFEFF", U"\uFEFFuno\uFEFF"),
        row("the other byte order's mark, as text", U"\uFFFE", U"\uFFFE"),
        row("units whose bytes look like controls", U"\u011A\u0A0D\u0D0A\u1A00\u0D00\u0A00",
            U"\u011A\u0A0D\u0D0A\u1A00\u0D00\u0A00"),
        row("NUL, DEL and the other controls, as text", std::u32string(U"a\0\x7F\x01\t\n", 6),
            std::u32string(U"a\0\x7F\x01\t\n", 6)),
        {"CR LF", U"uno\r\ndue\r\n", "", U"uno\r\ndue\r\n", U"uno\ndue\n"},
        row("a lone CR", U"uno\rdue", U"uno\rdue"),
        {"CR CR LF", U"\r\r\n", "", U"\r\r\n", U"\r\n"},
        row("a CR at the end", U"uno\r", U"uno\r"),
        row("a CR before a pair, a lone surrogate and a letter of two bytes",
            {U'\r', U'\U0001F600', U'\r', high, U'\r', U'è'},
            {U'\r', U'\U0001F600', U'\r', 0xFFFD, U'\r', U'è'}),
        row("a CR before a final odd byte", U"a\r", U"a\r\uFFFD", "\x3D"),
        {"Ctrl-Z", U"uno\x1A due\r\n", "", U"uno\x1A due\r\n", U"uno"},
        {"a CR before Ctrl-Z", U"uno\r\x1A\n", "", U"uno\r\x1A\n", U"uno\r"},
        {"Ctrl-Z before a cut pair",
         {U'a', 0x1A, high},
         "\x3D",
         {U'a', 0x1A, 0xFFFD, 0xFFFD},
         U"a"},
        {"runs of ASCII longer than the vectors, CR LF and Ctrl-Z among them",
         long_run + U"\r\n" + long_run + U"é" + long_run + U"\x1A" + long_run, "",
         long_run + U"\r\n" + long_run + U"é" + long_run + U"\x1A" + long_run,
         long_run + U"\n" + long_run + U"é" + long_run},
    };
}

// What is wrong with a row in any setting and any way, if anything: the
// first fault found.
std::string fault_of(const Row &rule) {
    for (const Setting &setting : settings()) {
        const std::string bytes = utf16(rule.units, setting.order, false) + rule.odd_byte;
        const std::string expected =
            utf8(setting.translate_text_controls ? rule.translated : rule.text);
        for (const auto &[way, calls] : ways_in_calls(bytes.size())) {
            const testing::AssertionResult same = same_bytes(
                "decoded", "expected", decoded_in_calls(bytes, calls, setting), expected);
            if (!same)
                return setting.name() + ", " + way + ": " + same.message();
        }
    }
    return "";
}

TEST(Utf16Decoder, DecodesEachRuleWholeCutAtEveryByteAndAByteACall) {
    for (const Row &rule : rules()) {
        const std::string fault = fault_of(rule);
        if (!fault.empty())
            ADD_FAILURE() << rule.name << ", " << fault;
    }
}

TEST(Utf16Decoder, EndsAtCtrlZAndStartsAnewAfterItsFinish) {
    const Kernel<Utf16AsciiStep> portable = *utf16_ascii_kernels().begin();
    Utf16Decoder decoder(ByteOrder::little_endian, true, portable.function);
    unsigned char text[64];
    const std::string ended = utf16(U"a\x1A"
                                    U"b",
                                    ByteOrder::little_endian, false);
    const auto *const bytes = reinterpret_cast<const unsigned char *>(ended.data());
    EXPECT_EQ(decoder.decode(bytes, 3, text), 1u);
    EXPECT_FALSE(decoder.ended()) << "before Ctrl-Z is whole";
    EXPECT_EQ(decoder.decode(bytes + 3, 1, text), 0u);
    EXPECT_TRUE(decoder.ended()) << "after Ctrl-Z";
    EXPECT_EQ(decoder.decode(bytes + 4, 2, text), 0u) << "the bytes after Ctrl-Z";
    EXPECT_EQ(decoder.finish(text), 0u) << "the finish after Ctrl-Z";
    EXPECT_FALSE(decoder.ended()) << "after the finish";
    EXPECT_EQ(decoder.decode(bytes + 4, 2, text), 1u) << "a text after the finish";
    EXPECT_EQ(text[0], 'b');
}

// ---- Random units against a model ----

// The rules over the whole text at once: the characters of the units, then,
// where text streams translate, the UTF-8 as such a stream reads it.
std::string model(const std::string &bytes, const Setting &setting) {
    const std::string text = utf8(utf16_characters(bytes, setting.order));
    return setting.translate_text_controls ? as_read_translated(text) : text;
}

// Units of every kind, runs of ASCII long and short among them, and perhaps
// a final odd byte.
std::string random_units(std::mt19937 &random, ByteOrder order) {
    const char32_t kinds[] = {U'a',   U'\r',  U'\n',  0x1A,   U'è',   U'€',  0xFEFF,
                              0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x0A0D, 0x1A00};
    std::uniform_int_distribution<std::size_t> kind(0, std::size(kinds) + 1);
    const std::size_t length = random() % 20 == 0 ? 3000 : random() % 120;
    std::u32string units;
    while (units.size() < length) {
        const std::size_t k = kind(random);
        if (k == std::size(kinds))
            units += std::u32string(random() % 80, static_cast<char32_t>(U'a' + random() % 26));
        else if (k == std::size(kinds) + 1)
            units += static_cast<char32_t>(random() % 0x10000);
        else
            units += kinds[k];
    }
    std::string bytes = utf16(units, order, false);
    if (random() % 4 == 0)
        bytes += static_cast<char>(random() % 256);
    return bytes;
}

// Call sizes, in eighths of the calls: a few bytes or none; up to 400.
const std::vector<CallKind> random_call_sizes = {{7, 0, 7}, {1, 0, 400}};

TEST(Utf16Decoder, MatchesTheModelOnRandomUnitsInRandomCalls) {
    const std::vector<Setting> all = settings();
    for (unsigned seed = 0; seed < 3000; ++seed) {
        std::mt19937 random(seed);
        const Setting &setting = all[random() % all.size()];
        const std::string bytes = random_units(random, setting.order);
        const std::vector<std::size_t> calls =
            random_calls(random, bytes.size(), random_call_sizes);
        const testing::AssertionResult same = same_bytes(
            "decoded", "model", decoded_in_calls(bytes, calls, setting), model(bytes, setting));
        if (!same)
            FAIL() << "seed " << seed << ", " << setting.name() << ", " << bytes.size()
                   << " bytes in " << calls.size() << " calls: " << same.message();
    }
}

} // namespace
