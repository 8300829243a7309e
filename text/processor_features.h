#pragma once

// The processor's features that the kernels need: which vectors a build
// may use throughout, which it builds functions for and asks the processor
// about at run time, and the asking.

// For a kernel that every processor of the build runs.
bool runs_everywhere();

// A function built for features that the rest of the program does not
// assume (MSVC, which compiles any intrinsic anywhere, is not told), and a
// helper that is always inlined, into such a function too.
#if defined(_MSC_VER) && !defined(__clang__)
#define KERNEL_TARGET(features)
#define KERNEL_INLINE __forceinline
#else
#define KERNEL_TARGET(features) __attribute__((target(features)))
#define KERNEL_INLINE __attribute__((always_inline)) inline
#endif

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

bool processor_runs_ssse3();
bool processor_runs_avx2();
#endif
