// textdump: lists "file-input.txt" from the working directory twice, first
// word by word, then line by line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "pause.h"

namespace {

const char ruler[] = "-----------------------------------------------------------------";

// Both passes read the file in blocks of this size, whatever its lines or
// words, so that memory stays the same for any input.
constexpr std::size_t block_size = 128 * 1024;
unsigned char input_block[block_size];
unsigned char word_block[block_size];

void open_pass(const char *heading) { std::printf("%s\n%s\n", heading, ruler); }
void close_pass() { std::printf("\n%s\n\n", ruler); }

// White space of the default locale: blank, and tab through carriage return.
bool is_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether eight bytes are plain prose, which the word pass copies unchanged
// as long as the first is not a blank after white space: no byte below 14
// (tab through carriage return, and the controls before them) and no two
// blanks side by side. Eight bytes are tested at once, as 64-bit lanes.
bool is_plain_text(const unsigned char *bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101, high_bits = 0x8080808080808080;
    std::uint64_t lanes;
    std::memcpy(&lanes, bytes, sizeof lanes);
    const bool any_below_14 = ((lanes - ones * 14) & ~lanes & high_bits) != 0;
    const std::uint64_t other_than_blank = lanes ^ (ones * ' ');
    const std::uint64_t blanks =
        ~(((other_than_blank & ~high_bits) + ~high_bits) | other_than_blank) & high_bits;
    return !any_below_14 && (blanks & (blanks << 8)) == 0;
}

} // namespace

int main() {
    std::FILE *input = std::fopen("file-input.txt", "r");
    if (input == nullptr) {
        std::fputs(" Impossibile aprire il file ", stdout);
        pause_handoff();
        return 1;
    }
    std::size_t count;

    // Every word is followed by one blank, and no line feed is written: a run
    // of white space after a word becomes that blank, and any other run
    // vanishes. A word may straddle two blocks; in_word carries it over.
    open_pass("Lettura del file parola per parola:");
    bool in_word = false;
    while ((count = std::fread(input_block, 1, block_size, input)) > 0) {
        unsigned char *out = word_block;
        std::size_t i = 0;
        while (i < count) {
            // Plain prose goes eight bytes at a time, anything else a byte.
            if (count - i >= 8 && is_plain_text(input_block + i) &&
                (in_word || input_block[i] != ' ')) {
                std::memcpy(out, input_block + i, 8);
                in_word = input_block[i + 7] != ' ';
                out += 8;
                i += 8;
                continue;
            }
            const unsigned char c = input_block[i++];
            const bool white = is_white_space(c);
            *out = white ? ' ' : c;
            out += !white || in_word;
            in_word = !white;
        }
        std::fwrite(word_block, 1, static_cast<std::size_t>(out - word_block), stdout);
    }
    if (in_word)
        std::putchar(' ');
    close_pass();
    bool read_failed = std::ferror(input) != 0;

    // Lines go out as they came in, so the line pass is a copy of the text.
    std::rewind(input);
    open_pass("Lettura del file riga per riga:");
    while ((count = std::fread(input_block, 1, block_size, input)) > 0)
        std::fwrite(input_block, 1, count, stdout);
    close_pass();
    read_failed = read_failed || std::ferror(input) != 0;

    std::fclose(input);
    if (read_failed)
        std::fputs(" Impossibile leggere il file ", stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return 1;
    return read_failed ? 1 : 0;
}
