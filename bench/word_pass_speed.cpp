// One word-pass kernel alone, in memory: the bytes of text a second that it
// turns into the word line, best of ten passes over the file, a block at a
// time as textdump reads it. The kernel is the one that TEXTDUMP_WORD_PASS
// allows. Usage: word_pass_speed FILE
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "word_pass.h"

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<unsigned char> text{std::istreambuf_iterator<char>(file), {}};
    constexpr std::size_t block_size = 128 * 1024;
    std::vector<unsigned char> words(block_size);
    const WordPass word_pass = chosen_word_pass();
    double best = 0;
    std::size_t written = 0; // kept, so that the passes are not optimized away
    for (int pass = 0; pass < 10; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        bool in_word = false;
        for (std::size_t at = 0; at < text.size(); at += block_size) {
            const std::size_t count = std::min(block_size, text.size() - at);
            written += word_pass(text.data() + at, count, words.data(), in_word);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::max(best, static_cast<double>(text.size()) / took.count());
    }
    std::printf("%.2f %zu\n", best / 1e9, written);
    return 0;
}
