#pragma once

// The word pass, a block at a time: every word of the text followed by one
// blank. A run of white space after a word becomes that blank; any other run
// (at the start of the file) vanishes. A word or a run may straddle two
// blocks: in_word carries over whether the last byte of the previous block
// belonged to a word.

#include <cstddef>

// Writes the block's piece of the word line into `words`, which has room for
// `count` bytes, and returns its length.
using WordPass = std::size_t (*)(const unsigned char *text, std::size_t count, unsigned char *words,
                                 bool &in_word);

// The fastest kernel that this processor runs, among those that the
// environment variable TEXTDUMP_WORD_PASS allows: "portable", "sse2",
// "ssse3" or "avx2" names the widest one that may be chosen.
WordPass chosen_word_pass();
