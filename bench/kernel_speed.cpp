// Each kernel of textdump's passes alone, taken from the table that
// textdump chooses from: the bytes of input a second that each turns into
// its output, median of eleven rounds. In each round every kernel that this
// processor runs makes one pass over the file in turn, a block at a time as
// textdump reads it, so that a machine whose speed drifts moves them all
// alike. Prints a line for each kernel: its name and its GB/s.
//
// Usage: kernel_speed word-pass FILE     the word pass on the file's bytes,
//                                        from main memory
//        kernel_speed utf16-ascii FILE   the UTF-16 ASCII step on the units
//                                        of a little-endian file after its
//                                        mark, each block hot in cache as
//                                        the decoder takes it, and a second
//                                        figure with CR and U+001A stopping
//                                        it, as on Windows
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "text_reader.h"
#include "utf16_ascii.h"
#include "word_pass.h"

namespace {

using Bytes = std::vector<unsigned char>;
// A pass over the input that adds the seconds of its timed part, and
// returns the length of its output.
using TimedPass = std::function<std::size_t(double &seconds)>;
constexpr int rounds = 11;

// The output's length, kept so that no pass is optimized away.
volatile std::size_t written;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median speed of each pass over `size` bytes, each made once a round.
std::vector<double> median_speeds(const std::vector<TimedPass> &passes, std::size_t size) {
    std::vector<std::vector<double>> speeds(passes.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t k = 0; k < passes.size(); ++k) {
            double seconds = 0;
            written = written + passes[k](seconds);
            speeds[k].push_back(static_cast<double>(size) / seconds / 1e9);
        }
    std::vector<double> medians;
    for (const std::vector<double> &kernel_speeds : speeds)
        medians.push_back(median(kernel_speeds));
    return medians;
}

// As textdump reads its blocks, from main memory.
void measure_word_pass(const Bytes &text) {
    Bytes words(text_block_size);
    const auto kernels = runnable(word_pass_kernels());
    std::vector<TimedPass> passes;
    for (const auto &kernel : kernels)
        passes.push_back([&text, &words, word_pass = kernel.function](double &seconds) {
            const auto start = std::chrono::steady_clock::now();
            std::size_t length = 0;
            bool in_word = false;
            for (std::size_t at = 0; at < text.size(); at += text_block_size) {
                const std::size_t count = std::min(text_block_size, text.size() - at);
                length += word_pass(text.data() + at, count, words.data(), in_word);
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            seconds += took.count();
            return length;
        });
    const std::vector<double> speeds = median_speeds(passes, text.size());
    std::size_t k = 0;
    for (const auto &kernel : kernels)
        std::cout << kernel.name << ' ' << speeds[k++] << '\n';
}

// As textdump decodes a UTF-16 file: each block's units read into the back
// half of its block, hot in cache as a read leaves them, and the runs of
// ASCII taken into the front, the unit after each run put as one byte as a
// stand-in for its decoding. Only the decoding is timed.
std::size_t ascii_runs(Utf16AsciiStep step, const Bytes &units, Bytes &block,
                       bool text_controls_stop, double &seconds) {
    const std::size_t block_bytes = text_block_size / 2;
    unsigned char *const read_into = block.data() + text_block_size - block_bytes;
    std::size_t length = 0;
    for (std::size_t from = 0; from < units.size(); from += block_bytes) {
        const std::size_t count = std::min(block_bytes, units.size() - from) / 2;
        std::copy(units.begin() + static_cast<std::ptrdiff_t>(from),
                  units.begin() + static_cast<std::ptrdiff_t>(from + 2 * count), read_into);
        const auto start = std::chrono::steady_clock::now();
        std::size_t at = 0, put = 0;
        while (at < count) {
            const std::size_t taken = step(read_into + 2 * at, count - at, block.data() + put,
                                           ByteOrder::little_endian, text_controls_stop);
            at += taken;
            put += taken;
            if (at < count)
                block[put++] = read_into[2 * at++];
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        seconds += took.count();
        length += put;
    }
    return length;
}

void measure_utf16_ascii(const Bytes &file) {
    const Bytes units(file.size() < 2 ? file.end() : file.begin() + 2, file.end());
    Bytes block(text_block_size);
    const auto kernels = runnable(utf16_ascii_kernels());
    std::vector<TimedPass> passes;
    for (const auto &kernel : kernels)
        for (const bool text_controls_stop : {false, true})
            passes.push_back(
                [&units, &block, step = kernel.function, text_controls_stop](double &seconds) {
                    return ascii_runs(step, units, block, text_controls_stop, seconds);
                });
    const std::vector<double> speeds = median_speeds(passes, units.size());
    std::size_t k = 0;
    for (const auto &kernel : kernels) {
        std::cout << kernel.name << ' ' << speeds[k] << ' ' << speeds[k + 1] << '\n';
        k += 2;
    }
}

} // namespace
int main(int argc, char **argv) {
    const std::string pass = argc == 3 ? argv[1] : "";
    if (pass != "word-pass" && pass != "utf16-ascii") {
        std::cerr << "usage: kernel_speed {word-pass|utf16-ascii} FILE\n";
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary | std::ios::ate);
    const std::streamsize size = file.tellg();
    Bytes text(static_cast<std::size_t>(std::max<std::streamsize>(size, 0)));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char *>(text.data()), size)) {
        std::cerr << "kernel_speed: cannot read " << argv[2] << '\n';
        return 1;
    }
    std::cout.precision(3);
    if (pass == "word-pass")
        measure_word_pass(text);
    else
        measure_utf16_ascii(text);
    return 0;
}
