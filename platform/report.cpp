#include <cstdio>

#include "output.h"
#include "standard_files.h"

void write_report(const char *message) {
    if ((!write_output(message) || !flush_output()) && !error_output_is_output())
        std::fputs(message, stderr);
}
