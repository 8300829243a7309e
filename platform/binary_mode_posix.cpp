#include "binary_mode.h"

// A text stream here reads the bytes as they are.
void read_in_binary_mode(std::FILE *) {}
