#pragma once

// The ASCII step of decoding UTF-16: most Western text is ASCII, whose
// units become one byte each of UTF-8, many at once.

#include <cstddef>

#include "kernel_table.h"

enum class ByteOrder { little_endian, big_endian };

// Copies the longest run of ASCII units at the start of `units` (`count`
// units of two bytes each, in `order`) into `bytes`, one byte a unit, and
// returns how many units it took. It stops before any unit that is not
// ASCII and, where `text_controls_stop` (as where text streams translate),
// before CR and U+001A too. `bytes` has room for `count` bytes, of which
// those past the units taken may be written over too, a vector's worth; it
// may be in the units' own block, 32 bytes or more before them, as a
// decoder writes behind what it reads.
using Utf16AsciiStep = std::size_t (*)(const unsigned char *units, std::size_t count,
                                       unsigned char *bytes, ByteOrder order,
                                       bool text_controls_stop);

// The kernels built here, narrowest first: "portable", then, where built,
// "sse2" and "avx2". Every one takes the same units.
KernelTable<Utf16AsciiStep> utf16_ascii_kernels();

// The widest kernel that this processor runs.
Utf16AsciiStep chosen_utf16_ascii_step();
