#pragma once

// The word pass, a block at a time: every word of the text followed by one
// blank. A run of white space after a word becomes that blank; any other run
// (at the start of the file) vanishes. A word or a run may straddle two
// blocks: in_word carries over whether the last byte of the previous block
// belonged to a word.

#include <cstddef>

#include "kernel_table.h"

// Writes the block's piece of the word line into `words`, which has room for
// `count` bytes, and returns its length.
using WordPass = std::size_t (*)(const unsigned char *text, std::size_t count, unsigned char *words,
                                 bool &in_word);

// The kernels built here, narrowest first: "portable", then, where built,
// "sse2", "ssse3" and "avx2". Every one writes the same bytes.
KernelTable<WordPass> word_pass_kernels();

// The widest kernel that this processor runs.
WordPass chosen_word_pass();
