// textsave: writes "file-output.txt" in the working directory in three
// stages, each opening the file anew: a greeting, then two lines of
// arithmetic in its place, then a third line added at the end.

#include <cstdio>

#include "output.h"
#include "pause.h"
#include "standard_files.h"

namespace {

const char output_name[] = "file-output.txt";
const char cannot_open[] = " Impossibile aprire il file ";
const char cannot_write[] = " Impossibile scrivere il file ";

// A console that would close with the program is held until a key, so that
// the report can be read.
int report_failure(const char *message) {
    write_output(message);
    flush_output();
    if (console_closes_on_exit())
        pause_handoff();
    return 1;
}

// Closes the stream and tells whether all that was written to it reached the
// file: a write may fail early, or only when the closing flushes it.
bool close_written(std::FILE *output) {
    const bool write_failed = std::ferror(output) != 0;
    return std::fclose(output) == 0 && !write_failed;
}

} // namespace

int main() {
    reserve_standard_descriptors();
    const int first_operand = -5;
    const int second_operand = 3;

    std::FILE *output = std::fopen(output_name, "w");
    if (output == nullptr)
        return report_failure(cannot_open);
    std::fputs("Ciao", output);
    if (!close_written(output))
        return report_failure(cannot_write);

    // Write mode again, not append: the greeting does not survive.
    output = std::fopen(output_name, "w");
    if (output == nullptr) {
        write_output(cannot_open);
        pause_handoff();
        return 1;
    }
    std::fprintf(output, "%d + %d = %d\n", first_operand, second_operand,
                 first_operand + second_operand);
    std::fprintf(output, "%d - %d = %d\n", first_operand, second_operand,
                 first_operand - second_operand);
    if (!close_written(output))
        return report_failure(cannot_write);

    output = std::fopen(output_name, "a");
    if (output == nullptr)
        return report_failure(cannot_open);
    std::fprintf(output, "%d * %d = %d\n", first_operand, second_operand,
                 first_operand * second_operand);
    if (!close_written(output))
        return report_failure(cannot_write);
    return 0;
}
