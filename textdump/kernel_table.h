#pragma once

// A pass over the text comes in kernels of several widths, from a portable
// one to the widest vectors. A table lists those built here, narrowest
// first, each with whether this processor runs it; the program takes the
// widest that runs, and the tests and the benchmark call each one.

#include <cstddef>

template <typename Function> struct Kernel {
    const char *name;
    Function function;
    bool (*runs_here)();
};

template <typename Function> struct KernelTable {
    const Kernel<Function> *first;
    std::size_t count;

    const Kernel<Function> *begin() const { return first; }
    const Kernel<Function> *end() const { return first + count; }
};

// The widest kernel of a table that runs here. The first of every table,
// the portable one, runs everywhere. Each program asks once, before its
// pass, so the choice is not kept.
template <typename Function> Function widest_runnable(KernelTable<Function> table) {
    Function widest = table.first->function;
    for (const Kernel<Function> &kernel : table)
        if (kernel.runs_here())
            widest = kernel.function;
    return widest;
}

bool runs_everywhere();

// SSE2 is part of every x86-64 processor, and of an x86 build for one.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define SSE2_KERNELS
#include <immintrin.h>
#endif

// The wider kernels are chosen at run time, where the processor has them:
// built with MSVC, which compiles any intrinsic in any function, or with
// GCC or clang, which build a function for a feature that the rest of the
// program does not assume. Not with GCC on Windows, which assumes a 32-byte
// aligned stack for the AVX values that it spills, though the Windows
// calling convention gives only 16; clang realigns the stack itself.
#if defined(_M_X64) ||                                                                             \
    (defined(__x86_64__) && defined(__GNUC__) && (!defined(_WIN32) || defined(__clang__)))
#define RUN_TIME_KERNELS
#if defined(_MSC_VER) && defined(__clang__)
// clang-cl's immintrin.h declares only the features of the whole build;
// those of the wider kernels come from their own headers, each after
// those that it builds on.
#include <tmmintrin.h>

#include <avxintrin.h>

#include <avx2intrin.h>
#endif
#if defined(_MSC_VER) && !defined(__clang__)
#define KERNEL_TARGET(features)
#define KERNEL_INLINE __forceinline
#else
#define KERNEL_TARGET(features) __attribute__((target(features)))
#define KERNEL_INLINE __attribute__((always_inline)) inline
#endif

bool processor_runs_ssse3();
bool processor_runs_avx2();
#endif
