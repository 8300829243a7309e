#include "standard_files.h"

#include <io.h>
#include <windows.h>

namespace {

bool is_input(HANDLE standard, std::FILE *input) {
    BY_HANDLE_FILE_INFORMATION written, read;
    const auto input_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
    return GetFileInformationByHandle(standard, &written) &&
           GetFileInformationByHandle(input_handle, &read) &&
           written.dwVolumeSerialNumber == read.dwVolumeSerialNumber &&
           written.nFileIndexHigh == read.nFileIndexHigh &&
           written.nFileIndexLow == read.nFileIndexLow;
}

} // namespace

bool output_is_input(std::FILE *input) { return is_input(GetStdHandle(STD_OUTPUT_HANDLE), input); }

bool error_output_is_input(std::FILE *input) {
    return is_input(GetStdHandle(STD_ERROR_HANDLE), input);
}
