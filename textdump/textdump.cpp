// textdump: lists "file-input.txt" from the working directory twice, first
// word by word, then line by line.

#include <cstddef>
#include <cstdio>

#include "file_copy.h"
#include "output.h"
#include "pause.h"
#include "standard_files.h"
#include "text_reader.h"
#include "word_pass.h"

namespace {

const char ruler[] = "-----------------------------------------------------------------";
const char cannot_open[] = " Impossibile aprire il file ";
const char cannot_read[] = " Impossibile leggere il file ";
const char cannot_write[] = " Impossibile scrivere l'elenco ";

unsigned char text_block[text_block_size];
unsigned char word_block[text_block_size];

void open_pass(const char *heading) {
    write_output(heading);
    write_output("\n");
    write_output(ruler);
    write_output("\n");
}

void close_pass() {
    write_output("\n");
    write_output(ruler);
    write_output("\n\n");
}

// Each pass ends at the end of the text, at a failed read, or at the first
// write that fails, and says which.
PassEnding list_words(TextReader &text, WordPass word_pass) {
    bool in_word = false;
    std::size_t count;
    while ((count = text.read(text_block, text_block_size)) > 0)
        if (!write_output(word_block, word_pass(text_block, count, word_block, in_word)))
            return PassEnding::write_failed;
    const bool last_blank_written = !in_word || write_output(" ");
    if (text.read_failed())
        return PassEnding::read_failed;
    return last_blank_written ? PassEnding::text_ended : PassEnding::write_failed;
}

// Lines go out as they came in, so the line pass is a copy of the text: of
// the file itself, for a file of bytes.
PassEnding list_lines(TextReader &text) {
    if (text.encoding() == Encoding::bytes)
        return copy_to_output(text.stream(), text_block, text_block_size);
    std::size_t count;
    while ((count = text.read(text_block, text_block_size)) > 0)
        if (!write_output(text_block, count))
            return PassEnding::write_failed;
    return text.read_failed() ? PassEnding::read_failed : PassEnding::text_ended;
}

} // namespace

int main() {
    reserve_standard_descriptors();
    fail_writes_past_size_limit();
    std::FILE *input = std::fopen("file-input.txt", "r");
    if (input == nullptr) {
        write_report(cannot_open);
        pause_handoff();
        return 1;
    }

    // Output that lands in the input would be read again, and again, until
    // the disk is full: that file is left as it is, and nothing is listed.
    const bool output_is_the_input = output_is_input(input);
    bool read_to_end = false;
    if (!output_is_the_input) {
        // A file saved as UTF-16 is listed as the text it holds, in UTF-8;
        // any other file as its bytes, each pass by the widest kernel that
        // this processor runs. A failed read ends the pass like the end of
        // the file; the listing goes on, and the failure is reported at its
        // end. A file that cannot be read twice (a pipe) has no line pass
        // to list, and is reported as a failed read.
        TextReader text(input, chosen_utf16_ascii_step());
        open_pass("Lettura del file parola per parola:");
        const PassEnding words = list_words(text, chosen_word_pass());
        close_pass();
        PassEnding lines = PassEnding::read_failed;
        if (text.rewind()) {
            open_pass("Lettura del file riga per riga:");
            lines = list_lines(text);
            close_pass();
        }
        read_to_end = words != PassEnding::read_failed && lines != PassEnding::read_failed;
        if (!read_to_end)
            write_output(cannot_read);
    }
    const bool written = flush_output();

    // What standard output could not show goes to standard error, unless
    // that is the input, or the very output that failed.
    const char *report = output_is_the_input ? cannot_read : written ? nullptr : cannot_write;
    const bool error_output_takes_it = report != nullptr && !error_output_is_input(input) &&
                                       (output_is_the_input || !error_output_is_output());
    std::fclose(input);
    if (error_output_takes_it)
        std::fputs(report, stderr);
    if (written && console_closes_on_exit())
        pause_handoff();
    return read_to_end && written ? 0 : 1;
}
