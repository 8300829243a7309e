// The least that listing a UTF-16 little-endian file with its mark takes,
// as the floor that textdump's UTF-16 rows are measured against: the same
// listing, each pass one read a block into the units, ASCII tested 32 units
// at a time with AVX2 and packed, the first other unit of a vector decoded
// alone and the vectors taken again after it, textdump's own word pass, and
// each piece written as it stands, into a pipe widened as textdump widens
// it. Linux on x86-64 with AVX2 only.
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <immintrin.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utf8.h"
#include "word_pass.h"

namespace {

const char ruler[] = "-----------------------------------------------------------------";
constexpr std::size_t units_read = 128 * 1024;

// Room for the units after up to three carried bytes, and for their UTF-8,
// at most three bytes for two.
alignas(64) unsigned char units[units_read + 4];
alignas(64) unsigned char text[units_read / 2 * 3 + 64];
alignas(64) unsigned char words[units_read / 2 * 3 + 64];

bool write_all(const void *bytes, std::size_t count) {
    const auto *at = static_cast<const char *>(bytes);
    while (count > 0) {
        const ssize_t written = write(STDOUT_FILENO, at, count);
        if (written < 0)
            return false;
        at += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool write_text(const char *line) { return write_all(line, std::strlen(line)); }

char32_t unit_at(const unsigned char *bytes) {
    return char32_t{bytes[0]} | char32_t{bytes[1]} << 8;
}

// The character whose units begin at `at`, of the `left` bytes there, and
// the bytes it takes; an unpaired surrogate is U+FFFD.
char32_t character_at(const unsigned char *at, std::size_t left, std::size_t &size) {
    const char32_t unit = unit_at(at);
    size = 2;
    if (unit >= 0xD800 && unit < 0xDC00 && left >= 4) {
        const char32_t low = unit_at(at + 2);
        if (low >= 0xDC00 && low < 0xE000) {
            size = 4;
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit;
}

// Decodes the text from just after the mark, a block at a time, and hands
// each block's UTF-8 to `take`; false if a read or `take` failed.
template <typename Take> bool decode(int input, Take take) {
    if (lseek(input, 2, SEEK_SET) != 2)
        return false;
    const __m256i not_ascii = _mm256_set1_epi16(static_cast<short>(0xFF80));
    std::size_t carried = 0;
    for (;;) {
        const ssize_t got = read(input, units + carried, units_read);
        if (got < 0)
            return false;
        const std::size_t count = carried + static_cast<std::size_t>(got);
        const bool ended = got == 0;
        std::size_t at = 0, length = 0;
        while (count - at >= 66) {
            const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(units + at));
            const __m256i second =
                _mm256_loadu_si256(reinterpret_cast<const __m256i *>(units + at + 32));
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(text + length),
                                _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8));
            if (_mm256_testz_si256(_mm256_or_si256(first, second), not_ascii)) {
                at += 64;
                length += 32;
                continue;
            }
            // The ASCII units before the first that is not, then that
            // character, and the vectors again after it. The loop's bound
            // keeps a pair's low surrogate in the block.
            const __m256i zero = _mm256_setzero_si256();
            const __m256i ascii =
                _mm256_packs_epi16(_mm256_cmpeq_epi16(_mm256_and_si256(first, not_ascii), zero),
                                   _mm256_cmpeq_epi16(_mm256_and_si256(second, not_ascii), zero));
            const auto taken = static_cast<std::size_t>(__builtin_ctz(~static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_permute4x64_epi64(ascii, 0xD8)))));
            at += 2 * taken;
            length += taken;
            std::size_t size;
            const char32_t character = character_at(units + at, count - at, size);
            at += size;
            length += put_utf8(character, text + length);
        }
        // The last units of the block a unit at a time, a pair that the
        // block cuts carried into the next, unless the file ends here.
        while (count - at >= 2) {
            const char32_t unit = unit_at(units + at);
            if (unit >= 0xD800 && unit < 0xDC00 && count - at < 4 && !ended)
                break;
            std::size_t size;
            const char32_t character = character_at(units + at, count - at, size);
            at += size;
            length += put_utf8(character, text + length);
        }
        if (ended && count - at == 1)
            length += put_utf8(0xFFFD, text + length);
        if (length > 0 && !take(length))
            return false;
        if (ended)
            return true;
        carried = count - at;
        std::memmove(units, units + at, carried);
    }
}

} // namespace

int main() {
    const int input = open("file-input.txt", O_RDONLY);
    if (input < 0)
        return 1;
    struct stat output;
    constexpr int wide_pipe = 256 * 1024;
    if (fstat(STDOUT_FILENO, &output) == 0 && S_ISFIFO(output.st_mode) &&
        fcntl(STDOUT_FILENO, F_GETPIPE_SZ) < wide_pipe)
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, wide_pipe);

    const WordPass word_pass = chosen_word_pass();
    bool in_word = false;
    const bool listed = write_text("Lettura del file parola per parola:\n") && write_text(ruler) &&
                        write_text("\n") &&
                        decode(input,
                               [&](std::size_t length) {
                                   return write_all(words, word_pass(text, length, words, in_word));
                               }) &&
                        (!in_word || write_text(" ")) && write_text("\n") && write_text(ruler) &&
                        write_text("\n\nLettura del file riga per riga:\n") && write_text(ruler) &&
                        write_text("\n") &&
                        decode(input, [](std::size_t length) { return write_all(text, length); }) &&
                        write_text("\n") && write_text(ruler) && write_text("\n\n");
    close(input);
    return listed ? 0 : 1;
}
