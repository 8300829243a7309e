// textdump: lists "file-input.txt" from the working directory twice, first
// word by word, then line by line.

#include <cstddef>
#include <cstdio>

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

} // namespace

int main() {
    std::FILE *input = std::fopen("file-input.txt", "r");
    if (input == nullptr) {
        std::fputs(" Impossibile aprire il file ", stdout);
        pause_handoff();
        std::fflush(stdout);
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
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char c = input_block[i];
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
    bool read_failed = std::ferror(input);

    // Lines go out as they came in, so the line pass is a copy of the text.
    std::rewind(input);
    open_pass("Lettura del file riga per riga:");
    while ((count = std::fread(input_block, 1, block_size, input)) > 0)
        std::fwrite(input_block, 1, count, stdout);
    close_pass();
    read_failed = read_failed || std::ferror(input);

    std::fclose(input);
    if (read_failed)
        std::fputs(" Impossibile leggere il file ", stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return 1;
    return read_failed ? 1 : 0;
}
