#include "standard_files.h"

#include <cstring>
#include <io.h>
#include <windows.h>

namespace {

enum class Sameness { same, different, unknown };

// Which file a handle is: its volume's serial number and its index there.
// Wine reads neither for a handle it made from a Unix descriptor (a Unix
// shell's redirection), GetFileInformationByHandle failing, but gives that
// file's index as its FileIdInfo, with the serial number 0: a volume that
// is not known, which any other may be.
Sameness compare(HANDLE one, HANDLE other) {
    FILE_ID_INFO one_id, other_id;
    if (GetFileInformationByHandleEx(one, FileIdInfo, &one_id, sizeof one_id) &&
        GetFileInformationByHandleEx(other, FileIdInfo, &other_id, sizeof other_id)) {
        const bool volumes_differ = one_id.VolumeSerialNumber != 0 &&
                                    other_id.VolumeSerialNumber != 0 &&
                                    one_id.VolumeSerialNumber != other_id.VolumeSerialNumber;
        return !volumes_differ &&
                       std::memcmp(&one_id.FileId, &other_id.FileId, sizeof one_id.FileId) == 0
                   ? Sameness::same
                   : Sameness::different;
    }
    BY_HANDLE_FILE_INFORMATION one_information, other_information;
    if (GetFileInformationByHandle(one, &one_information) &&
        GetFileInformationByHandle(other, &other_information))
        return one_information.dwVolumeSerialNumber == other_information.dwVolumeSerialNumber &&
                       one_information.nFileIndexHigh == other_information.nFileIndexHigh &&
                       one_information.nFileIndexLow == other_information.nFileIndexLow
                   ? Sameness::same
                   : Sameness::different;
    return Sameness::unknown;
}

// A file or a pipe that nothing can tell apart from the input is taken for
// it: refused, the input stays as it is.
bool is_input(DWORD standard, std::FILE *input) {
    const HANDLE written = GetStdHandle(standard);
    const auto read = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(input)));
    const DWORD type = GetFileType(read);
    return (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) && GetFileType(written) == type &&
           compare(written, read) != Sameness::different;
}

} // namespace

// The C run-time marks its three standard descriptors as taken even when the
// process was started without them, so a file never lands there.
void reserve_standard_descriptors() {}

// Windows sets no limit on the size of a file that a signal enforces.
void fail_writes_past_size_limit() {}

bool output_is_input(std::FILE *input) { return is_input(STD_OUTPUT_HANDLE, input); }

bool error_output_is_input(std::FILE *input) { return is_input(STD_ERROR_HANDLE, input); }

bool error_output_is_output() {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return output == error ||
           (GetFileType(output) == GetFileType(error) && compare(output, error) == Sameness::same);
}
