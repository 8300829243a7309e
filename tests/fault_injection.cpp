// Loaded into textsave and textdump with LD_PRELOAD by the tests alone, to
// make fail from inside the process what no test can make fail from outside
// it (textsave's openings of "file-output.txt", textdump's reads of
// "file-input.txt" and its copies in the kernel) and to log what each
// program did:
//   FAULT_OPENING=N  the Nth opening fails, as if access were refused;
//   FAULT_FULL=N     the Nth opening reaches a full device instead of the
//                    file, so that what is written to it is lost;
//   FAULT_UNBUFFERED=1  the file's streams are unbuffered, so that a write
//                    that fails does so at once, not at the closing;
//   FAULT_LOG=PATH   each opening, with its mode, and each closing of the
//                    file is logged there, a line each, and the name of each
//                    kind of copy that a program asks of the kernel, the
//                    first time it asks; and any file that a program opens
//                    on standard input, output or error;
//   FAULT_KERNEL_COPY=WHAT[:N][@FUNCTION]
//                    splice, copy_file_range and sendfile (or FUNCTION
//                    alone) fail with WHAT (ENOSYS, EINVAL, EXDEV or
//                    EOPNOTSUPP, a refusal; ENOSPC or EPIPE, a failed
//                    output), or report the end when WHAT is END, after N
//                    calls that each copy at most a page, so that the
//                    fault can come part way through;
//   FAULT_WRITE_ZERO=N  the Nth write, and every later one to the same
//                    descriptor, takes nothing and returns 0, as a file
//                    system may;
//   FAULT_READ_ERROR=N  the Nth read of "file-input.txt" fails with EIO, as
//                    on a failing device, and is logged with the byte that
//                    it was to start at. A read is a call of fread on the
//                    file's stream, as textdump reads it but in its copies
//                    in the kernel, which FAULT_KERNEL_COPY makes fail.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/sendfile.h>
#include <unistd.h>

namespace {

const char watched_name[] = "file-output.txt";
int openings = 0;
std::FILE *watched_stream = nullptr; // the program holds one at a time
const char input_name[] = "file-input.txt";
std::FILE *input_stream = nullptr;

bool is_setting(const char *name, int value) {
    const char *setting = std::getenv(name);
    return setting != nullptr && std::atoi(setting) == value;
}

// The definition that a stand-in stands in front of, looked up past this
// library by the name that the program calls it by, whatever comes before
// (a sanitizer's interceptor, which calls the stand-in in turn). With 64-bit
// file offsets glibc's headers give some calls their 64-bit names (fopen64,
// sendfile64), here as in the programs.
template <typename Function> Function *next_definition(const char *name) {
    void *next = dlsym(RTLD_NEXT, name);
    if (next == nullptr)
        std::abort();
    return reinterpret_cast<Function *>(next);
}

#ifdef __USE_FILE_OFFSET64
#define OFFSET_NAME(name) name "64"
#else
#define OFFSET_NAME(name) name
#endif

// The write that the program's stand-in stands in front of, which the log
// is written with.
ssize_t real_write(int descriptor, const void *bytes, std::size_t count) {
    static auto *const next_write = next_definition<decltype(write)>("write");
    return next_write(descriptor, bytes, count);
}

void record(const std::string &line) {
    const char *path = std::getenv("FAULT_LOG");
    if (path == nullptr)
        return;
    const int log_file = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log_file >= 0) {
        const std::string text = line + "\n";
        if (real_write(log_file, text.data(), text.size()) < 0)
            std::abort();
        close(log_file);
    }
}

// Logs a stream that a program opened on standard input, output or error,
// where what is meant for them would reach the file.
std::FILE *noted_opening(std::FILE *stream, const char *path) {
    if (stream != nullptr && fileno(stream) <= STDERR_FILENO)
        record(std::string("on a standard descriptor: ") + path);
    return stream;
}

} // namespace

extern "C" std::FILE *fopen(const char *path, const char *mode) {
    static auto *const real_fopen = next_definition<decltype(fopen)>(OFFSET_NAME("fopen"));
    if (std::strcmp(path, input_name) == 0)
        return input_stream = noted_opening(real_fopen(path, mode), path);
    if (std::strcmp(path, watched_name) != 0)
        return noted_opening(real_fopen(path, mode), path);
    ++openings;
    record(std::string("open ") + mode);
    if (is_setting("FAULT_OPENING", openings)) {
        errno = EACCES;
        return nullptr;
    }
    watched_stream = noted_opening(
        real_fopen(is_setting("FAULT_FULL", openings) ? "/dev/full" : path, mode), path);
    if (watched_stream != nullptr && is_setting("FAULT_UNBUFFERED", 1))
        std::setvbuf(watched_stream, nullptr, _IONBF, 0);
    return watched_stream;
}

extern "C" int fclose(std::FILE *stream) {
    static auto *const real_fclose = next_definition<decltype(fclose)>("fclose");
    if (stream != nullptr && stream == input_stream)
        input_stream = nullptr;
    if (stream != nullptr && stream == watched_stream) {
        watched_stream = nullptr;
        record("close");
    }
    return real_fclose(stream);
}

namespace {

// The kernel copies asked for so far, and whether each kind has been logged.
int kernel_copies = 0;
std::string logged_copies;

// What this copy in the kernel is to do instead of copying, as an old
// kernel, an output that it cannot take or a failed output would: fail (-1,
// with errno set), report the end (0), or copy after all (1), perhaps less
// than asked.
int kernel_copy_fault(const char *name, std::size_t &length) {
    if (logged_copies.find(std::string(name) + "\n") == std::string::npos) {
        logged_copies += std::string(name) + "\n";
        record(name);
    }
    const char *setting = std::getenv("FAULT_KERNEL_COPY");
    if (setting == nullptr)
        return 1;
    const char *only = std::strchr(setting, '@');
    if (only != nullptr && std::strcmp(only + 1, name) != 0)
        return 1;
    const char *allowed = std::strchr(setting, ':');
    if (allowed != nullptr && ++kernel_copies <= std::atoi(allowed + 1)) {
        length = length < 4096 ? length : 4096;
        return 1;
    }
    const std::string what(setting, std::strcspn(setting, ":@"));
    if (what == "END")
        return 0;
    errno = what == "ENOSYS"       ? ENOSYS
            : what == "EXDEV"      ? EXDEV
            : what == "EOPNOTSUPP" ? EOPNOTSUPP
            : what == "ENOSPC"     ? ENOSPC
            : what == "EPIPE"      ? EPIPE
                                   : EINVAL;
    return -1;
}

} // namespace

extern "C" ssize_t splice(int from, loff_t *from_offset, int to, loff_t *to_offset,
                          std::size_t length, unsigned int flags) {
    static auto *const real_splice = next_definition<decltype(splice)>("splice");
    if (const int fault = kernel_copy_fault("splice", length); fault <= 0)
        return fault;
    return real_splice(from, from_offset, to, to_offset, length, flags);
}

extern "C" ssize_t copy_file_range(int from, off64_t *from_offset, int to, off64_t *to_offset,
                                   std::size_t length, unsigned int flags) {
    static auto *const real_copy_file_range =
        next_definition<decltype(copy_file_range)>("copy_file_range");
    if (const int fault = kernel_copy_fault("copy_file_range", length); fault <= 0)
        return fault;
    return real_copy_file_range(from, from_offset, to, to_offset, length, flags);
}

extern "C" ssize_t sendfile(int to, int from, off_t *from_offset, std::size_t length) {
    static auto *const real_sendfile = next_definition<decltype(sendfile)>(OFFSET_NAME("sendfile"));
    if (const int fault = kernel_copy_fault("sendfile", length); fault <= 0)
        return fault;
    return real_sendfile(to, from, from_offset, length);
}

namespace {

int writes = 0;
int descriptor_taking_nothing = -1;

} // namespace

extern "C" ssize_t write(int descriptor, const void *bytes, std::size_t count) {
    const char *setting = std::getenv("FAULT_WRITE_ZERO");
    if (setting != nullptr && descriptor_taking_nothing < 0 && ++writes == std::atoi(setting))
        descriptor_taking_nothing = descriptor;
    if (descriptor == descriptor_taking_nothing)
        return 0;
    return real_write(descriptor, bytes, count);
}

namespace {

using Fread = decltype(fread);
int input_reads = 0;

// A pseudo-terminal whose other side has closed fails every read with EIO:
// put on the input's descriptor for this one read, it makes the stream's
// own read fail as a failing device's would, and the stream keep the error.
std::size_t failing_read(Fread *real_fread, void *bytes, std::size_t size, std::size_t count,
                         std::FILE *stream) {
    const int input = fileno(stream);
    const auto at = static_cast<long long>(lseek(input, 0, SEEK_CUR));
    record("read " + std::to_string(input_reads) + " fails at byte " + std::to_string(at));
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
        std::abort();
    const int other_side = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    const int kept_input = dup(input);
    if (other_side < 0 || close(other_side) != 0 || kept_input < 0 || dup2(terminal, input) < 0)
        std::abort();
    const std::size_t read = real_fread(bytes, size, count, stream);
    const int error = errno;
    if (dup2(kept_input, input) < 0)
        std::abort();
    close(kept_input);
    close(terminal);
    errno = error;
    return read;
}

} // namespace

extern "C" std::size_t fread(void *bytes, std::size_t size, std::size_t count, std::FILE *stream) {
    static auto *const real_fread = next_definition<Fread>("fread");
    if (stream != nullptr && stream == input_stream &&
        is_setting("FAULT_READ_ERROR", ++input_reads))
        return failing_read(real_fread, bytes, size, count, stream);
    return real_fread(bytes, size, count, stream);
}
