#include "processor_features.h"

bool runs_everywhere() { return true; }

#ifdef RUN_TIME_KERNELS

#ifdef _MSC_VER

#include <intrin.h>

namespace {

// The bits of a CPUID leaf's ECX (index 2) and EBX (index 1) that name a
// feature.
constexpr int ecx = 2, ebx = 1;
constexpr int ssse3_bit = 9, xsave_enabled_bit = 27, avx_bit = 28, avx2_bit = 5;

bool has_bit(int value, int bit) { return (value >> bit & 1) != 0; }

// Whether the system saves the AVX registers on a thread switch, as XCR0's
// SSE and AVX bits say.
KERNEL_TARGET("xsave") bool system_saves_avx_state() { return (_xgetbv(0) & 6) == 6; }

} // namespace

bool processor_runs_ssse3() {
    int leaf[4];
    __cpuid(leaf, 1);
    return has_bit(leaf[ecx], ssse3_bit);
}

bool processor_runs_avx2() {
    int leaf[4];
    __cpuid(leaf, 0);
    if (leaf[0] < 7)
        return false;
    __cpuid(leaf, 1);
    if (!has_bit(leaf[ecx], xsave_enabled_bit) || !has_bit(leaf[ecx], avx_bit) ||
        !system_saves_avx_state())
        return false;
    __cpuidex(leaf, 7, 0);
    return has_bit(leaf[ebx], avx2_bit);
}

#else

bool processor_runs_ssse3() { return __builtin_cpu_supports("ssse3"); }
bool processor_runs_avx2() { return __builtin_cpu_supports("avx2"); }

#endif

#endif
