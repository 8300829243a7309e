#include "file_output.h"

bool write_to_file(std::FILE *file, const char *text) { return std::fputs(text, file) >= 0; }
