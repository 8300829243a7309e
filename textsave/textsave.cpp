// textsave: writes "file-output.txt" in the working directory in three
// stages, each opening the file anew: a greeting, then two lines of
// arithmetic in its place, then a third line added at the end.

#include <cstdio>

#include "file_output.h"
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
    write_report(message);
    if (console_closes_on_exit())
        pause_handoff();
    return 1;
}

// Writes the stage's text and closes the file; false unless all of it
// reached the file, as far as the system tells: the closing may fail too.
bool write_and_close(std::FILE *output, const char *text) {
    const bool written = write_to_file(output, text);
    return std::fclose(output) == 0 && written;
}

} // namespace

int main() {
    reserve_standard_descriptors();
    fail_writes_past_size_limit();
    const int first_operand = -5;
    const int second_operand = 3;
    char lines[64]; // a stage's lines of arithmetic

    std::FILE *output = std::fopen(output_name, "w");
    if (output == nullptr)
        return report_failure(cannot_open);
    if (!write_and_close(output, "Ciao"))
        return report_failure(cannot_write);

    // Write mode again, not append: the greeting does not survive.
    output = std::fopen(output_name, "w");
    if (output == nullptr) {
        write_report(cannot_open);
        pause_handoff();
        return 1;
    }
    std::snprintf(lines, sizeof lines, "%d + %d = %d\n%d - %d = %d\n", first_operand,
                  second_operand, first_operand + second_operand, first_operand, second_operand,
                  first_operand - second_operand);
    if (!write_and_close(output, lines))
        return report_failure(cannot_write);

    output = std::fopen(output_name, "a");
    if (output == nullptr)
        return report_failure(cannot_open);
    std::snprintf(lines, sizeof lines, "%d * %d = %d\n", first_operand, second_operand,
                  first_operand * second_operand);
    if (!write_and_close(output, lines))
        return report_failure(cannot_write);
    return 0;
}
