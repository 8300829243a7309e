/*
 * Switches the stream's descriptor to binary; bytes already buffered stay translated.
 */
#include "binary_mode.h"

#include <fcntl.h>
#include <io.h>

void read_in_binary_mode(std::FILE *stream) { _setmode(_fileno(stream), _O_BINARY); }
