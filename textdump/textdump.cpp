// textdump: lists "file-input.txt" from the working directory twice, first
// word by word, then line by line.

#include <cstddef>
#include <cstdio>

#include "copy_to_output.h"
#include "output.h"
#include "pause.h"
#include "standard_files.h"
#include "utf16_text.h"
#include "word_pass.h"

namespace {

const char ruler[] = "-----------------------------------------------------------------";
const char cannot_read[] = " Impossibile leggere il file ";

// The file is read in blocks of this size, whatever its words and lines, so
// that memory stays the same for any input.
constexpr std::size_t block_size = 128 * 1024;
unsigned char text_block[block_size];
unsigned char word_block[block_size];

bool open_pass(const char *heading) {
    return write_output(heading) && write_output("\n") && write_output(ruler) && write_output("\n");
}
bool close_pass() { return write_output("\n") && write_output(ruler) && write_output("\n\n"); }

// The line pass of a UTF-16 file: its text decoded again, a block at a time.
CopyEnding copy_decoded_text(std::FILE *input) {
    restart_text(input);
    std::size_t count;
    while ((count = read_text(input, text_block, block_size)) > 0)
        if (!write_output(text_block, count))
            return CopyEnding::write_failed;
    return std::ferror(input) ? CopyEnding::read_failed : CopyEnding::complete;
}

// Ends the run after standard output has failed: nothing more can be shown.
int output_failed(std::FILE *input) {
    std::fclose(input);
    return 1;
}

} // namespace

int main() {
    reserve_standard_descriptors();
    std::FILE *input = std::fopen("file-input.txt", "r");
    if (input == nullptr) {
        write_output(" Impossibile aprire il file ");
        pause_handoff();
        return 1;
    }
    // Output appended to the input would be read again, and again, until the
    // disk is full. That file is left as it is, and the report goes where it
    // can be seen, unless standard error is that file too.
    if (output_is_input(input)) {
        const bool report = !error_output_is_input(input);
        std::fclose(input);
        if (report)
            std::fputs(cannot_read, stderr);
        return 1;
    }

    // A file saved as UTF-16 is listed as the text it holds, in UTF-8; any
    // other file as its bytes. A failed read ends the pass like the end of the
    // file; the listing goes on, and the failure is reported at its end.
    const WordPass word_pass = chosen_word_pass();
    if (!open_pass("Lettura del file parola per parola:"))
        return output_failed(input);
    const Encoding encoding = start_text(input);
    bool in_word = false;
    std::size_t count;
    while ((count = read_text(input, text_block, block_size)) > 0)
        if (!write_output(word_block, word_pass(text_block, count, word_block, in_word)))
            return output_failed(input);
    if ((in_word && !write_output(" ")) || !close_pass())
        return output_failed(input);
    bool read_failed = std::ferror(input) != 0;

    // A file that cannot be read twice (a pipe) has no line pass to list.
    if (std::fseek(input, 0, SEEK_SET) != 0) {
        std::fclose(input);
        write_output(cannot_read);
        flush_output();
        return 1;
    }
    std::clearerr(input);

    // Lines go out as they came in, so the line pass is a copy of the text:
    // of the file itself, for a file of bytes.
    if (!open_pass("Lettura del file riga per riga:"))
        return output_failed(input);
    const CopyEnding copy = encoding == Encoding::bytes
                                ? copy_to_output(input, text_block, block_size)
                                : copy_decoded_text(input);
    if (copy == CopyEnding::write_failed || !close_pass())
        return output_failed(input);
    read_failed = read_failed || copy == CopyEnding::read_failed;

    std::fclose(input);
    if (read_failed)
        write_output(cannot_read);
    if (!flush_output())
        return 1;
    if (console_closes_on_exit())
        pause_handoff();
    return read_failed ? 1 : 0;
}
