#include "file_output.h"

// Sent before the closing, as a closing that fails to send what the stream
// held does not always say so (Wine's fclose returns 0).
bool write_to_file(std::FILE *file, const char *text) {
    return std::fputs(text, file) >= 0 && std::fflush(file) == 0;
}
