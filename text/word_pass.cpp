#include "word_pass.h"

#include <cstdint>
#include <cstring>

#include "processor_features.h"

namespace {

// White space of the default locale: blank, and tab through carriage return.
bool is_white_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The rule itself, a byte at a time; every kernel ends each block with it.
std::size_t byte_by_byte(const unsigned char *text, std::size_t count, unsigned char *words,
                         bool &in_word) {
    unsigned char *out = words;
    for (std::size_t i = 0; i < count; ++i) {
        const bool white = is_white_space(text[i]);
        *out = white ? ' ' : text[i];
        out += !white || in_word;
        in_word = !white;
    }
    return static_cast<std::size_t>(out - words);
}

// A kernel's own part: the word line of `count` bytes, a whole number of its
// steps, written from `out` on; returns the end of what it wrote.
// after_white carries whether the last byte was white space (or none came
// yet) from step to step.
using WholeSteps = unsigned char *(*)(const unsigned char *text, std::size_t count,
                                      unsigned char *out, std::uint32_t &after_white);

// Every kernel: its whole steps, then the bytes after the last one.
template <std::size_t step, WholeSteps whole_steps>
std::size_t word_pass(const unsigned char *text, std::size_t count, unsigned char *words,
                      bool &in_word) {
    std::uint32_t after_white = in_word ? 0 : 1;
    const std::size_t whole = count - count % step;
    unsigned char *const out = whole_steps(text, whole, words, after_white);
    in_word = after_white == 0;
    return static_cast<std::size_t>(out - words) +
           byte_by_byte(text + whole, count - whole, out, in_word);
}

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

unsigned char *eight_byte_steps(const unsigned char *text, std::size_t count, unsigned char *out,
                                std::uint32_t &after_white) {
    bool in_word = after_white == 0;
    for (std::size_t i = 0; i < count; i += 8) {
        if (is_plain_text(text + i) && (in_word || text[i] != ' ')) {
            std::memcpy(out, text + i, 8);
            out += 8;
            in_word = text[i + 7] != ' ';
        } else {
            out += byte_by_byte(text + i, 8, out, in_word);
        }
    }
    after_white = in_word ? 0 : 1;
    return out;
}

// The vector kernels find the white space of a whole vector at once. A white
// byte after another (or at the start of the file) is dropped; a vector with
// none to drop is stored whole, with its white space turned into blanks,
// unless it lies where many vectors have some (see the AVX2 kernel).

#ifdef SSE2_KERNELS

// Sixteen bytes with their white space turned into blanks, and a bit for
// each byte that is dropped: white space after white space. The SSE2 and
// SSSE3 kernels differ only in how they pack what is kept.
struct FoundWhiteSpace {
    __m128i shown;
    std::uint32_t dropped;
};

FoundWhiteSpace find_white_space(const unsigned char *text, std::uint32_t &after_white) {
    const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), four = _mm_set1_epi8(4);
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text));
    const __m128i past_tab = _mm_sub_epi8(bytes, tab);
    const __m128i white = _mm_or_si128(_mm_cmpeq_epi8(bytes, blank),
                                       _mm_cmpeq_epi8(_mm_min_epu8(past_tab, four), past_tab));
    const auto white_bits = static_cast<std::uint32_t>(_mm_movemask_epi8(white));
    const std::uint32_t dropped = white_bits & (white_bits << 1 | after_white);
    after_white = white_bits >> 15;
    return {_mm_or_si128(_mm_andnot_si128(white, bytes), _mm_and_si128(white, blank)), dropped};
}

// SSE2 has no shuffle by variable indices, so of a vector that holds a drop
// only the eight bytes around it are packed, a byte at a time.
unsigned char *drop_marked(const unsigned char *shown, std::uint32_t dropped, unsigned char *out) {
    for (int group = 0; group < 16; group += 8) {
        const std::uint32_t dropped_here = (dropped >> group) & 0xFF;
        if (dropped_here == 0) {
            std::memcpy(out, shown + group, 8);
            out += 8;
            continue;
        }
        for (int k = 0; k < 8; ++k) {
            *out = shown[group + k];
            out += (~dropped_here >> k) & 1;
        }
    }
    return out;
}

unsigned char *sse2_vectors(const unsigned char *text, std::size_t count, unsigned char *out,
                            std::uint32_t &after_white) {
    for (std::size_t i = 0; i < count; i += 16) {
        const auto [shown, dropped] = find_white_space(text + i, after_white);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), shown);
        if (dropped == 0) {
            out += 16;
        } else {
            unsigned char vector[16];
            _mm_storeu_si128(reinterpret_cast<__m128i *>(vector), shown);
            out = drop_marked(vector, dropped, out);
        }
    }
    return out;
}

#endif

#ifdef RUN_TIME_KERNELS

// With a byte shuffle (pshufb), eight bytes are packed at once: for each of
// the 256 patterns of dropped bytes among eight, the positions of the kept
// bytes in order, one to a byte of a 64-bit word, lowest first; the places
// past the last kept byte repeat position 0, and are overwritten by what
// follows. Beside it, how many bytes each pattern keeps.
struct PackingTable {
    std::uint64_t kept_positions[256];
    unsigned char kept_count[256];
};

constexpr PackingTable make_packing_table() {
    PackingTable table{};
    for (unsigned dropped = 0; dropped < 256; ++dropped) {
        unsigned kept = 0;
        for (unsigned position = 0; position < 8; ++position)
            if ((dropped >> position & 1) == 0)
                table.kept_positions[dropped] |= std::uint64_t{position} << (8 * kept++);
        table.kept_count[dropped] = static_cast<unsigned char>(kept);
    }
    return table;
}

constexpr PackingTable packing = make_packing_table();

// Adds 8 to each position, for the upper eight bytes of a 16-byte lane.
constexpr std::uint64_t upper_half = 0x0808080808080808;

// The shuffle that packs the two groups of eight of a 16-byte lane, each to
// the front of its half, given the lane's 16 bits of dropped bytes.
__m128i lane_positions(std::uint32_t dropped) {
    return _mm_set_epi64x(static_cast<long long>(packing.kept_positions[dropped >> 8] + upper_half),
                          static_cast<long long>(packing.kept_positions[dropped & 0xFF]));
}

// Stores a packed lane's two groups one after the other, and returns their end.
unsigned char *store_packed(__m128i packed, std::uint32_t dropped, unsigned char *out) {
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), packed);
    out += packing.kept_count[dropped & 0xFF];
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_unpackhi_epi64(packed, packed));
    return out + packing.kept_count[dropped >> 8];
}

KERNEL_TARGET("ssse3")
unsigned char *ssse3_vectors(const unsigned char *text, std::size_t count, unsigned char *out,
                             std::uint32_t &after_white) {
    for (std::size_t i = 0; i < count; i += 16) {
        const auto [shown, dropped] = find_white_space(text + i, after_white);
        if (dropped == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), shown);
            out += 16;
            continue;
        }
        out = store_packed(_mm_shuffle_epi8(shown, lane_positions(dropped)), dropped, out);
    }
    return out;
}

// The same on 32 bytes: the white space of a vector, as find_white_space
// finds it on sixteen. This and pack_32 are inlined into the AVX2 kernel's
// loops, as a call would cost about what they do.
struct FoundWhiteSpace32 {
    __m256i shown;
    std::uint32_t dropped;
};

KERNEL_TARGET("avx2")
KERNEL_INLINE FoundWhiteSpace32 find_white_space_32(const unsigned char *text,
                                                    std::uint32_t &after_white) {
    const __m256i blank = _mm256_set1_epi8(' '), tab = _mm256_set1_epi8('\t'),
                  four = _mm256_set1_epi8(4);
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(text));
    const __m256i past_tab = _mm256_sub_epi8(bytes, tab);
    const __m256i white =
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, blank),
                        _mm256_cmpeq_epi8(_mm256_min_epu8(past_tab, four), past_tab));
    const auto white_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(white));
    const std::uint32_t dropped = white_bits & (white_bits << 1 | after_white);
    after_white = white_bits >> 31;
    return {_mm256_or_si256(_mm256_andnot_si256(white, bytes), _mm256_and_si256(white, blank)),
            dropped};
}

// AVX2's shuffle stays within each 16-byte lane, so each lane is packed as
// in the SSSE3 kernel. Right for any vector, one with nothing to drop too.
KERNEL_TARGET("avx2")
KERNEL_INLINE unsigned char *pack_32(__m256i shown, std::uint32_t dropped, unsigned char *out) {
    const std::uint32_t low_lane = dropped & 0xFFFF, high_lane = dropped >> 16;
    const __m256i packed = _mm256_shuffle_epi8(
        shown, _mm256_set_m128i(lane_positions(high_lane), lane_positions(low_lane)));
    out = store_packed(_mm256_castsi256_si128(packed), low_lane, out);
    return store_packed(_mm256_extracti128_si256(packed, 1), high_lane, out);
}

// Whether a vector has white space to drop is a branch that indented text
// takes at random, and a mispredicted branch costs more than packing the
// vector. So the text goes a stretch at a time: after a stretch where more
// than a quarter of the vectors had some to drop, every vector is packed
// without asking; elsewhere one that has none is stored whole.
KERNEL_TARGET("avx2")
unsigned char *avx2_vectors(const unsigned char *text, std::size_t count, unsigned char *out,
                            std::uint32_t &after_white) {
    constexpr std::size_t stretch = 64 * 32;
    bool mostly_packed = false;
    for (std::size_t i = 0; i < count;) {
        const std::size_t stretch_end = i + stretch < count ? i + stretch : count;
        unsigned packed_vectors = 0;
        if (mostly_packed) {
            for (; i < stretch_end; i += 32) {
                const auto [shown, dropped] = find_white_space_32(text + i, after_white);
                packed_vectors += dropped != 0;
                out = pack_32(shown, dropped, out);
            }
        } else {
            for (; i < stretch_end; i += 32) {
                const auto [shown, dropped] = find_white_space_32(text + i, after_white);
                if (dropped == 0) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), shown);
                    out += 32;
                } else {
                    ++packed_vectors;
                    out = pack_32(shown, dropped, out);
                }
            }
        }
        mostly_packed = packed_vectors > stretch / 32 / 4;
    }
    return out;
}

#endif

// Four kernels, because no one of them is both fast and everywhere: the
// portable one builds and runs on any processor; SSE2 is part of every
// x86-64 processor, but it packs a vector that holds a run of white space a
// byte at a time, as indented text has in every line; SSSE3 packs it with a
// shuffle, eight bytes at once, and AVX2 does the same on twice the width.
const Kernel<WordPass> kernels[] = {
    {"portable", word_pass<8, eight_byte_steps>, runs_everywhere},
#ifdef SSE2_KERNELS
    {"sse2", word_pass<16, sse2_vectors>, runs_everywhere},
#endif
#ifdef RUN_TIME_KERNELS
    {"ssse3", word_pass<16, ssse3_vectors>, processor_runs_ssse3},
    {"avx2", word_pass<32, avx2_vectors>, processor_runs_avx2},
#endif
};

} // namespace

KernelTable<WordPass> word_pass_kernels() { return {kernels, sizeof kernels / sizeof *kernels}; }

WordPass chosen_word_pass() { return widest_runnable(word_pass_kernels()); }
