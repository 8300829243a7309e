// The kernels of textdump's passes, in-process: every one that this
// processor runs against a model of its rule written here, a byte or a unit
// at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "byte_comparison.h"
#include "call_sizes.h"
#include "utf16_ascii.h"
#include "word_pass.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytes_of(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The kernels of the table that this processor runs, named in the test's
// record.
template <typename Function> RunnableKernels<Function> under_test(KernelTable<Function> table) {
    std::string names;
    for (const Kernel<Function> &kernel : runnable(table))
        names += names.empty() ? kernel.name : std::string(" ") + kernel.name;
    testing::Test::RecordProperty("kernels", names);
    return runnable(table);
}

// Bytes that no kernel writes, around and after what it may write.
constexpr unsigned char untouched = 0xA5;

// Bytes placed `offset` bytes past an aligned start, so that the kernels'
// loads meet every alignment, and ending where their storage does, so that
// a sanitizer sees any read past them.
struct Placed {
    Bytes storage;
    unsigned char *data;
};

Placed place(const unsigned char *bytes, std::size_t count, std::size_t offset) {
    Placed placed{Bytes(offset + count), nullptr};
    placed.data = placed.storage.data() + offset;
    std::copy(bytes, bytes + count, placed.data);
    return placed;
}

// Room for `count` bytes and a guard after them, all untouched.
constexpr std::size_t guard = 64;

Placed room(std::size_t count, std::size_t offset) {
    Placed placed{Bytes(offset + count + guard, untouched), nullptr};
    placed.data = placed.storage.data() + offset;
    return placed;
}

// ---- The word pass ----

bool is_white(unsigned char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

struct WordLine {
    std::string words;
    bool in_word;
};

// A word's bytes as they are; a run of white space after a word, one blank.
WordLine model_word_pass(const Bytes &text, bool in_word) {
    WordLine line{"", in_word};
    for (const unsigned char byte : text) {
        if (!is_white(byte))
            line.words += static_cast<char>(byte);
        else if (line.in_word)
            line.words += ' ';
        line.in_word = !is_white(byte);
    }
    return line;
}

// The kernel on the text cut into blocks of the given sizes, in_word carried
// from block to block, each block's words in room for just its bytes; the
// first block whose words overrun their room ends the run.
WordLine in_blocks(WordPass word_pass, const Bytes &text, const std::vector<std::size_t> &sizes,
                   bool in_word, std::size_t offset) {
    WordLine line{"", in_word};
    std::size_t from = 0;
    for (const std::size_t size : sizes) {
        const Placed block = place(text.data() + from, size, offset);
        const Placed words = room(size, offset);
        const std::size_t length = word_pass(block.data, size, words.data, line.in_word);
        const bool guard_kept = std::all_of(words.data + size, words.data + size + guard,
                                            [](unsigned char byte) { return byte == untouched; });
        if (length > size || !guard_kept) {
            ADD_FAILURE() << "the block of " << size << " bytes at byte " << from << ": " << length
                          << " bytes of words"
                          << (guard_kept ? "" : ", and bytes written past its room");
            break;
        }
        line.words.append(words.data, words.data + length);
        from += size;
    }
    return line;
}

// Prose: words of letters and punctuation, single blanks, line ends.
Bytes prose(std::mt19937 &random, std::size_t length) {
    std::uniform_int_distribution<int> letter('a', 'z'), word_length(1, 12), separator(0, 19);
    std::string text;
    while (text.size() < length) {
        for (int k = word_length(random); k > 0; --k)
            text += static_cast<char>(letter(random));
        const int kind = separator(random);
        text += kind == 0 ? ".\n" : kind == 1 ? ", " : kind == 2 ? "\n\n" : " ";
    }
    return bytes_of(text.substr(0, length));
}

// Indented text, dense in runs of white space: indentation of blanks and
// tabs, aligned columns, blank lines, CR LF line ends.
Bytes indented(std::mt19937 &random, std::size_t length) {
    std::uniform_int_distribution<int> letter('a', 'z'), short_run(0, 8), indent(0, 24),
        words(0, 5), choice(0, 9);
    const char white[] = " \t\n\v\f\r";
    std::string text;
    while (text.size() < length) {
        for (int k = indent(random); k > 0; --k)
            text += choice(random) < 7 ? ' ' : '\t';
        for (int word = words(random); word > 0; --word) {
            for (int k = 1 + short_run(random); k > 0; --k)
                text += static_cast<char>(letter(random));
            for (int k = 1 + short_run(random); k > 0; --k)
                text += choice(random) < 8 ? ' ' : white[short_run(random) % 6];
        }
        text += choice(random) < 3 ? "\r\n" : "\n";
    }
    return bytes_of(text.substr(0, length));
}

// NUL among words and white space, as in a file that is not text.
Bytes with_nul(std::mt19937 &random, std::size_t length) {
    const unsigned char alphabet[] = {0, 0, 0, 'a', 'z', ' ', ' ', '\t', '\n', '\r', 0x0E, 0x1F};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    Bytes text(length);
    for (unsigned char &byte : text)
        byte = alphabet[pick(random)];
    return text;
}

// UTF-8 prose with accents and symbols, and bytes of every value.
Bytes utf8(std::mt19937 &random, std::size_t length) {
    const char *const pieces[] = {"perch\xC3\xA9",
                                  "citt\xC3\xA0",
                                  "caff\xC3\xA8",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80",
                                  " ",
                                  "  ",
                                  "\n",
                                  "\xC2\xA0",
                                  "parola"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> any_byte(0, 255), choice(0, 7);
    std::string text;
    while (text.size() < length)
        text += choice(random) == 0 ? std::string(1, static_cast<char>(any_byte(random)))
                                    : pieces[pick(random)];
    return bytes_of(text.substr(0, length));
}

// Block sizes, in tenths of the blocks: small, perhaps none; small; over a
// few vectors; long enough for the AVX2 kernel's stretches.
const std::vector<CallKind> random_blocks = {{1, 0, 40}, {4, 1, 40}, {4, 1, 300}, {1, 1, 20000}};

TEST(WordPass, MatchesTheRuleOnRandomTextsInRandomBlocks) {
    using Corpus = Bytes (*)(std::mt19937 &, std::size_t);
    const std::pair<const char *, Corpus> corpora[] = {
        {"prose", prose}, {"indented", indented}, {"NUL", with_nul}, {"UTF-8", utf8}};
    for (const auto &kernel : under_test(word_pass_kernels()))
        for (const auto &[corpus, make] : corpora)
            for (unsigned seed = 0; seed < 40; ++seed) {
                std::mt19937 random(seed);
                const std::size_t length = seed % 8 == 0 ? 60000 : random() % 3000;
                const Bytes text = make(random, length);
                const bool in_word = seed % 2 == 1;
                const std::vector<std::size_t> cuts = random_calls(random, length, random_blocks);
                SCOPED_TRACE(std::string(kernel.name) + " kernel, " + corpus + ", seed " +
                             std::to_string(seed) + ": " + std::to_string(length) + " bytes in " +
                             std::to_string(cuts.size()) + " blocks");
                const WordLine expected = model_word_pass(text, in_word);
                const WordLine actual = in_blocks(kernel.function, text, cuts, in_word, seed % 32);
                // The first case that fails ends the test: its seed gives it again.
                if (HasFailure())
                    return;
                ASSERT_SAME_BYTES(actual.words, expected.words);
                ASSERT_EQ(actual.in_word, expected.in_word);
            }
}

struct BlocksCase {
    const char *name;
    std::vector<std::string> blocks;
    std::string words;
    bool in_word;
};

TEST(WordPass, CarriesWordsAndWhiteSpaceAcrossCuts) {
    const std::string word_16(16, 'w'), word_31(31, 'w'), word_33(33, 'w'), blanks_40(40, ' ');
    const BlocksCase cases[] = {
        {"white space starts the text", {"  \t uno"}, "uno", true},
        {"white space starts a block after a word", {"uno", " due"}, "uno due", true},
        {"a run straddles the cut", {"uno  ", "  due"}, "uno due", true},
        {"white space ends the last block", {"uno due \n"}, "uno due ", false},
        {"a block of white space alone", {"uno", "\r\n\t ", "due"}, "uno due", true},
        {"a word straddles the cut", {"pa", "ro", "la"}, "parola", true},
        {"a word cut after a vector", {word_16, "x y"}, word_16 + "x y", true},
        {"a word cut inside a vector", {word_31.substr(0, 15), word_31.substr(15)}, word_31, true},
        {"a word over a vector's end", {word_33 + " "}, word_33 + " ", false},
        {"a long run of blanks between blocks", {"a" + blanks_40, blanks_40 + "b"}, "a b", true},
        {"empty blocks in between", {"uno", "", " ", "", "due"}, "uno due", true},
    };
    for (const auto &kernel : under_test(word_pass_kernels()))
        for (const BlocksCase &test : cases)
            for (const std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{15}}) {
                SCOPED_TRACE(std::string(kernel.name) + " kernel: " + test.name);
                Bytes text;
                std::vector<std::size_t> sizes;
                for (const std::string &block : test.blocks) {
                    text.insert(text.end(), block.begin(), block.end());
                    sizes.push_back(block.size());
                }
                const WordLine line = in_blocks(kernel.function, text, sizes, false, offset);
                EXPECT_SAME_BYTES(line.words, test.words);
                EXPECT_EQ(line.in_word, test.in_word);
            }
}

// Every pattern of white and other bytes in sixteen, in either half of 32
// bytes, after a word and at the start: every pattern of drops in every
// kernel's vectors, the packing table's 256 among them.
TEST(WordPass, DropsEveryPatternOfWhiteSpaceInAVector) {
    const std::string other_half = "ab\t c  d\n\ne f g\r";
    for (const auto &kernel : under_test(word_pass_kernels())) {
        SCOPED_TRACE(std::string(kernel.name) + " kernel");
        for (std::uint32_t pattern = 0; pattern < 0x10000; ++pattern) {
            std::string half(16, ' ');
            for (unsigned k = 0; k < 16; ++k)
                half[k] = pattern >> k & 1 ? " \t\n\v\f\r"[(pattern + k) % 6]
                                           : static_cast<char>('a' + k);
            for (const std::string &text : {half + other_half, other_half + half})
                for (const bool in_word : {false, true}) {
                    const Bytes bytes = bytes_of(text);
                    const WordLine expected = model_word_pass(bytes, in_word);
                    const WordLine actual = in_blocks(kernel.function, bytes, {32}, in_word, 0);
                    ASSERT_SAME_BYTES(actual.words, expected.words) << "pattern " << pattern;
                    ASSERT_EQ(actual.in_word, expected.in_word) << "pattern " << pattern;
                }
        }
    }
}

// ---- The UTF-16 ASCII step ----

// The units that a kernel takes, as the rule says, one at a time.
std::size_t model_ascii_run(const std::vector<char16_t> &units, std::size_t from,
                            bool text_controls_stop) {
    std::size_t taken = 0;
    for (; from + taken < units.size(); ++taken) {
        const char16_t unit = units[from + taken];
        if (unit >= 0x80 || (text_controls_stop && (unit == 0x0D || unit == 0x1A)))
            break;
    }
    return taken;
}

Bytes encoded(const std::vector<char16_t> &units, ByteOrder order) {
    Bytes bytes;
    for (const char16_t unit : units) {
        const auto high = static_cast<unsigned char>(unit >> 8);
        const auto low = static_cast<unsigned char>(unit & 0xFF);
        bytes.push_back(order == ByteOrder::little_endian ? low : high);
        bytes.push_back(order == ByteOrder::little_endian ? high : low);
    }
    return bytes;
}

// Units that stop a kernel, or nearly do: their bytes swapped, the text
// controls, the edges of ASCII, surrogates.
const char16_t tricky_units[] = {0x0D,   0x1A,   0x00,   0x7F,   0x80,   0xFF,
                                 0x100,  0x0D00, 0x1A00, 0x7F00, 0x8000, 0xFF7F,
                                 0xFFFF, 0xD800, 0xDC00, 0x00E8, 0x20AC, 0x0A0D};

struct Step {
    std::size_t taken;
    Bytes bytes;
    Bytes guard; // what the kernel left past its room
};

Step run_step(Utf16AsciiStep step, const Bytes &units, std::size_t from, ByteOrder order,
              bool text_controls_stop, std::size_t offset) {
    const std::size_t count = (units.size() - from) / 2;
    const Placed input = place(units.data() + from, 2 * count, offset);
    const Placed output = room(count, offset);
    const std::size_t taken = step(input.data, count, output.data, order, text_controls_stop);
    return {taken, Bytes(output.data, output.data + std::min(taken, count)),
            Bytes(output.data + count, output.data + count + guard)};
}

void expect_step(Utf16AsciiStep step, const std::vector<char16_t> &units, std::size_t from,
                 ByteOrder order, bool text_controls_stop, std::size_t offset) {
    const std::size_t expected = model_ascii_run(units, from, text_controls_stop);
    const Step actual =
        run_step(step, encoded(units, order), 2 * from, order, text_controls_stop, offset);
    ASSERT_EQ(actual.taken, expected) << "from unit " << from;
    for (std::size_t k = 0; k < expected; ++k)
        ASSERT_EQ(actual.bytes[k], units[from + k]) << "unit " << from + k;
    ASSERT_EQ(actual.guard, Bytes(guard, untouched))
        << "written past the room of " << units.size() - from << " units";
}

struct Settings {
    ByteOrder order;
    bool text_controls_stop;
    const char *name;
};

const Settings every_setting[] = {
    {ByteOrder::little_endian, false, "little-endian"},
    {ByteOrder::big_endian, false, "big-endian"},
    {ByteOrder::little_endian, true, "little-endian, text controls stop"},
    {ByteOrder::big_endian, true, "big-endian, text controls stop"},
};

// Random text, called as a decoder calls: from each unit that stopped the
// last call, past it.
TEST(Utf16Ascii, TakesTheRunOfAsciiUnitsOfRandomText) {
    for (const auto &kernel : under_test(utf16_ascii_kernels()))
        for (const Settings &settings : every_setting)
            for (unsigned seed = 0; seed < 60; ++seed) {
                std::mt19937 random(seed);
                // From a stop every few units to one in hundreds.
                const std::uint32_t rarity = 1u << (seed % 9);
                std::uniform_int_distribution<int> ascii(0, 0x7F);
                std::uniform_int_distribution<std::size_t> tricky(0, std::size(tricky_units) - 1);
                std::vector<char16_t> units(random() % 1500);
                for (char16_t &unit : units)
                    unit = random() % rarity == 0 ? tricky_units[tricky(random)]
                                                  : static_cast<char16_t>(ascii(random));
                SCOPED_TRACE(std::string(kernel.name) + " kernel, " + settings.name + ", seed " +
                             std::to_string(seed) + ": " + std::to_string(units.size()) + " units");
                // The first case that fails ends the test: its seed gives it again.
                for (std::size_t from = 0; from < units.size();
                     from += model_ascii_run(units, from, settings.text_controls_stop) + 1)
                    ASSERT_NO_FATAL_FAILURE(expect_step(kernel.function, units, from,
                                                        settings.order, settings.text_controls_stop,
                                                        from % 32));
            }
}

// Each kind of stopping unit after runs of every length up to past two of
// the widest vectors, and runs that end with the units, as far as the first
// that the kernel takes wrongly: one failure a kernel and setting.
void expect_stops_everywhere(Utf16AsciiStep step, const Settings &settings) {
    for (std::size_t run = 0; run <= 70; ++run) {
        SCOPED_TRACE("a run of " + std::to_string(run) + " units");
        std::vector<char16_t> units(run, u'a');
        for (std::size_t k = 0; k < run; ++k)
            units[k] = static_cast<char16_t>(0x20 + (k * 7) % 0x5F);
        ASSERT_NO_FATAL_FAILURE(
            expect_step(step, units, 0, settings.order, settings.text_controls_stop, run % 3));
        for (const char16_t stop : tricky_units) {
            std::vector<char16_t> stopped = units;
            stopped.push_back(stop);
            stopped.resize(run + 40, u'z');
            ASSERT_NO_FATAL_FAILURE(
                expect_step(step, stopped, 0, settings.order, settings.text_controls_stop, run % 3))
                << "then the unit " << static_cast<unsigned>(stop);
        }
    }
}

TEST(Utf16Ascii, StopsBeforeEachKindOfUnitAtEveryPlace) {
    for (const auto &kernel : under_test(utf16_ascii_kernels()))
        for (const Settings &settings : every_setting) {
            SCOPED_TRACE(std::string(kernel.name) + " kernel, " + settings.name);
            expect_stops_everywhere(kernel.function, settings);
        }
}

// A decoder reads its units into the back of the block that it writes into
// from the front: the bytes may start 32 bytes before the units.
TEST(Utf16Ascii, WritesBehindItsUnitsWithoutLosingThem) {
    std::vector<char16_t> units(200, u'x');
    units[150] = 0x00E8;
    constexpr std::size_t ahead = 32;
    for (const auto &kernel : under_test(utf16_ascii_kernels()))
        for (const Settings &settings : every_setting) {
            SCOPED_TRACE(std::string(kernel.name) + " kernel, " + settings.name);
            Bytes block(ahead);
            const Bytes encoding = encoded(units, settings.order);
            block.insert(block.end(), encoding.begin(), encoding.end());
            const std::size_t taken =
                kernel.function(block.data() + ahead, units.size(), block.data(), settings.order,
                                settings.text_controls_stop);
            ASSERT_EQ(taken, 150u);
            EXPECT_EQ(Bytes(block.begin(), block.begin() + 150), Bytes(150, 'x'));
            EXPECT_EQ(Bytes(block.begin() + ahead + 300, block.end()),
                      Bytes(encoding.begin() + 300, encoding.end()));
        }
}

} // namespace
