#include "binary_mode.h"

// A text stream here reads the bytes as they are: the two modes are one.
void read_in_binary_mode(std::FILE *) {}
void read_in_text_mode(std::FILE *) {}
