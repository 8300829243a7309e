#include "utf16_ascii.h"

#include <cstdint>

#ifdef _MSC_VER
#include <intrin.h>
#endif

#include "processor_features.h"

namespace {

constexpr char16_t carriage_return = 0x0D, substitute = 0x1A;

// The rule itself, a unit at a time: the portable kernel, and the last
// units of every other. A wider portable step, four units as one 64-bit
// word, is slower: twice the time on a 32-bit processor, no less on a
// 64-bit one.
std::size_t unit_by_unit(const unsigned char *units, std::size_t count, unsigned char *bytes,
                         ByteOrder order, bool text_controls_stop) {
    const std::size_t high = order == ByteOrder::little_endian ? 1 : 0;
    std::size_t taken = 0;
    for (; taken < count; ++taken) {
        const unsigned char low_byte = units[2 * taken + 1 - high];
        if (units[2 * taken + high] != 0 || low_byte >= 0x80 ||
            (text_controls_stop && (low_byte == carriage_return || low_byte == substitute)))
            break;
        bytes[taken] = low_byte;
    }
    return taken;
}

#ifdef SSE2_KERNELS

// A unit as x86 loads it into a 16-bit lane from the file's bytes.
template <ByteOrder order> constexpr short lane(char16_t unit) {
    return static_cast<short>(order == ByteOrder::little_endian ? unit
                                                                : (unit << 8 | unit >> 8) & 0xFFFF);
}

// The index of the lowest set bit of a mask of 32 or 64 bits that has one.
template <typename Mask> unsigned lowest_set_bit(Mask bits) {
#ifdef _MSC_VER
    unsigned long index;
    if constexpr (sizeof(Mask) == 8)
        _BitScanForward64(&index, bits);
    else
        _BitScanForward(&index, bits);
    return index;
#else
    if constexpr (sizeof(Mask) == 8)
        return static_cast<unsigned>(__builtin_ctzll(bits));
    else
        return static_cast<unsigned>(__builtin_ctz(bits));
#endif
}

constexpr ByteOrder little = ByteOrder::little_endian, big = ByteOrder::big_endian;

// A vector kernel: the loop of its vectors, one loop for each byte order and
// setting, then, where no unit stopped them, the last units by the next
// narrower kernel.
template <typename Vectors>
KERNEL_INLINE std::size_t vector_step(const unsigned char *units, std::size_t count,
                                      unsigned char *bytes, ByteOrder order,
                                      bool text_controls_stop) {
    const std::size_t taken =
        order == little
            ? (text_controls_stop ? Vectors::template runs<little, true>(units, count, bytes)
                                  : Vectors::template runs<little, false>(units, count, bytes))
            : (text_controls_stop ? Vectors::template runs<big, true>(units, count, bytes)
                                  : Vectors::template runs<big, false>(units, count, bytes));
    if (count - taken >= Vectors::width)
        return taken;
    return taken + Vectors::narrower(units + 2 * taken, count - taken, bytes + taken, order,
                                     text_controls_stop);
}

// Sixteen units at a time, from two vectors of eight; the whole vector is
// stored, each unit as its low byte. One test of both says whether any unit
// stops them, as most do not; only then is the first that does looked for.
struct Sse2Vectors {
    static constexpr std::size_t width = 16;
    static constexpr Utf16AsciiStep narrower = unit_by_unit;

    template <ByteOrder order, bool controls_stop>
    static std::size_t runs(const unsigned char *units, std::size_t count, unsigned char *bytes) {
        const __m128i not_ascii = _mm_set1_epi16(lane<order>(0xFF80)), zero = _mm_setzero_si128();
        const __m128i carriage_returns = _mm_set1_epi16(lane<order>(carriage_return));
        const __m128i substitutes = _mm_set1_epi16(lane<order>(substitute));
        const auto low_bytes = [&](__m128i eight) {
            return order == little ? eight : _mm_srli_epi16(eight, 8);
        };
        const auto controls_in = [&](__m128i eight) {
            return _mm_or_si128(_mm_cmpeq_epi16(eight, carriage_returns),
                                _mm_cmpeq_epi16(eight, substitutes));
        };
        const auto taken_in = [&](__m128i eight) {
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(eight, not_ascii), zero);
            return controls_stop ? _mm_andnot_si128(controls_in(eight), ascii) : ascii;
        };
        std::size_t taken = 0;
        for (; taken + 16 <= count; taken += 16) {
            const auto *const at = reinterpret_cast<const __m128i *>(units + 2 * taken);
            const __m128i first = _mm_loadu_si128(at), second = _mm_loadu_si128(at + 1);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes + taken),
                             _mm_packus_epi16(low_bytes(first), low_bytes(second)));
            __m128i stopping = _mm_and_si128(_mm_or_si128(first, second), not_ascii);
            if constexpr (controls_stop)
                stopping =
                    _mm_or_si128(stopping, _mm_or_si128(controls_in(first), controls_in(second)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(stopping, zero)) == 0xFFFF)
                continue;
            // Two bits a unit, as each lane is two bytes.
            const auto kept = static_cast<std::uint32_t>(_mm_movemask_epi8(taken_in(first))) |
                              static_cast<std::uint32_t>(_mm_movemask_epi8(taken_in(second))) << 16;
            return taken + lowest_set_bit(~kept) / 2;
        }
        return taken;
    }
};

std::size_t sse2_step(const unsigned char *units, std::size_t count, unsigned char *bytes,
                      ByteOrder order, bool text_controls_stop) {
    return vector_step<Sse2Vectors>(units, count, bytes, order, text_controls_stop);
}

#endif

#ifdef RUN_TIME_KERNELS

// Thirty-two units at a time, as the SSE2 kernel takes sixteen. AVX2 packs
// within each 16-byte lane, so a packed vector's quarters are put back in
// order.
struct Avx2Vectors {
    static constexpr std::size_t width = 32;
    static constexpr Utf16AsciiStep narrower = sse2_step;

    template <ByteOrder order, bool controls_stop>
    KERNEL_TARGET("avx2")
    static std::size_t runs(const unsigned char *units, std::size_t count, unsigned char *bytes) {
        const __m256i not_ascii = _mm256_set1_epi16(lane<order>(0xFF80));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i carriage_returns = _mm256_set1_epi16(lane<order>(carriage_return));
        const __m256i substitutes = _mm256_set1_epi16(lane<order>(substitute));
        const auto low_bytes = [&](__m256i sixteen) KERNEL_TARGET("avx2") {
            return order == little ? sixteen : _mm256_srli_epi16(sixteen, 8);
        };
        const auto controls_in = [&](__m256i sixteen) KERNEL_TARGET("avx2") {
            return _mm256_or_si256(_mm256_cmpeq_epi16(sixteen, carriage_returns),
                                   _mm256_cmpeq_epi16(sixteen, substitutes));
        };
        const auto taken_in = [&](__m256i sixteen) KERNEL_TARGET("avx2") {
            const __m256i ascii = _mm256_cmpeq_epi16(_mm256_and_si256(sixteen, not_ascii), zero);
            return controls_stop ? _mm256_andnot_si256(controls_in(sixteen), ascii) : ascii;
        };
        std::size_t taken = 0;
        for (; taken + 32 <= count; taken += 32) {
            const auto *const at = reinterpret_cast<const __m256i *>(units + 2 * taken);
            const __m256i first = _mm256_loadu_si256(at), second = _mm256_loadu_si256(at + 1);
            _mm256_storeu_si256(
                reinterpret_cast<__m256i *>(bytes + taken),
                _mm256_permute4x64_epi64(_mm256_packus_epi16(low_bytes(first), low_bytes(second)),
                                         0xD8));
            __m256i stopping = _mm256_and_si256(_mm256_or_si256(first, second), not_ascii);
            if constexpr (controls_stop)
                stopping = _mm256_or_si256(
                    stopping, _mm256_or_si256(controls_in(first), controls_in(second)));
            if (_mm256_testz_si256(stopping, stopping))
                continue;
            const std::uint64_t kept =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(taken_in(first))) |
                std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(taken_in(second)))}
                    << 32;
            return taken + lowest_set_bit(~kept) / 2;
        }
        return taken;
    }
};

KERNEL_TARGET("avx2")
std::size_t avx2_step(const unsigned char *units, std::size_t count, unsigned char *bytes,
                      ByteOrder order, bool text_controls_stop) {
    return vector_step<Avx2Vectors>(units, count, bytes, order, text_controls_stop);
}

#endif

const Kernel<Utf16AsciiStep> kernels[] = {
    {"portable", unit_by_unit, runs_everywhere},
#ifdef SSE2_KERNELS
    {"sse2", sse2_step, runs_everywhere},
#endif
#ifdef RUN_TIME_KERNELS
    {"avx2", avx2_step, processor_runs_avx2},
#endif
};

} // namespace

KernelTable<Utf16AsciiStep> utf16_ascii_kernels() {
    return {kernels, sizeof kernels / sizeof *kernels};
}

Utf16AsciiStep chosen_utf16_ascii_step() { return widest_runnable(utf16_ascii_kernels()); }
