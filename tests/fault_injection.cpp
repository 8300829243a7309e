// Loaded into textsave with LD_PRELOAD by the tests alone, to make the
// openings of "file-output.txt" fail from outside the program:
//   FAULT_OPENING=N  the Nth opening fails, as if access were refused;
//   FAULT_FULL=N     the Nth opening reaches a full device instead of the
//                    file, so that what is written to it is lost;
//   FAULT_LOG=PATH   each opening, with its mode, and each closing of the
//                    file is logged there, a line each.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const char watched_name[] = "file-output.txt";
int openings = 0;
std::FILE *watched_stream = nullptr; // the program holds one at a time

bool is_setting(const char *name, int value) {
    const char *setting = std::getenv(name);
    return setting != nullptr && std::atoi(setting) == value;
}

void record(const std::string &line) {
    const char *path = std::getenv("FAULT_LOG");
    if (path == nullptr)
        return;
    const int log_file = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log_file >= 0) {
        const std::string text = line + "\n";
        if (write(log_file, text.data(), text.size()) < 0)
            std::abort();
        close(log_file);
    }
}

template <typename Function> Function *next_definition(const char *name) {
    return reinterpret_cast<Function *>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" std::FILE *fopen(const char *path, const char *mode) {
    static auto *const real_fopen =
        next_definition<std::FILE *(const char *, const char *)>("fopen");
    if (std::strcmp(path, watched_name) != 0)
        return real_fopen(path, mode);
    ++openings;
    record(std::string("open ") + mode);
    if (is_setting("FAULT_OPENING", openings)) {
        errno = EACCES;
        return nullptr;
    }
    watched_stream = real_fopen(is_setting("FAULT_FULL", openings) ? "/dev/full" : path, mode);
    return watched_stream;
}

extern "C" int fclose(std::FILE *stream) {
    static auto *const real_fclose = next_definition<int(std::FILE *)>("fclose");
    if (stream != nullptr && stream == watched_stream) {
        watched_stream = nullptr;
        record("close");
    }
    return real_fclose(stream);
}
