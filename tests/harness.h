#pragma once

// End-to-end harness: each test runs a built program as a user would, in a
// fresh working directory with standard input from the null device, and
// looks at its console bytes, exit status and files, which it compares as
// the in-process tests compare theirs.

#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "byte_comparison.h"

// Checks a table's rows, `count` of them, each by `check`, with its failures
// held back, then reports each different failure once, with the names of
// the rows that share it: a fault that many rows meet alike, such as every
// output of one listing, is one report. An ASSERT ends its row alone, and
// an exception is its row's failure.
void check_rows(std::size_t count, const std::function<std::string(std::size_t)> &name,
                const std::function<void(std::size_t)> &check);

// The same for a table whose rows have a name.
template <typename Rows, typename Check> void check_each_row(const Rows &rows, const Check &check) {
    const auto *const first = std::data(rows);
    check_rows(
        std::size(rows), [first](std::size_t row) { return std::string(first[row].name); },
        [first, &check](std::size_t row) { check(first[row]); });
}

// The same for every row of one table met with every row of another, each
// pair named by both rows.
template <typename Rows, typename OtherRows, typename Check>
void check_each_pair(const Rows &rows, const OtherRows &other_rows, const Check &check) {
    const auto *const first = std::data(rows);
    const auto *const other = std::data(other_rows);
    const std::size_t others = std::size(other_rows);
    check_rows(
        std::size(rows) * others,
        [first, other, others](std::size_t pair) {
            return std::string(first[pair / others].name) + ", " + other[pair % others].name;
        },
        [first, other, others, &check](std::size_t pair) {
            check(first[pair / others], other[pair % others]);
        });
}

// The build under test: the native programs, or the Windows ones.
struct Target {
    std::vector<std::string> launcher; // what the programs are started through, if anything
    std::string textdump;
    std::string textsave;
    std::string fault_injection; // the library that makes openings fail, for LD_PRELOAD
    bool windows = false;
    std::string unavailable; // why this build cannot be run here, when it cannot
};

const Target &target();

// What some cases need that the Windows programs cannot be tested with:
// those cases leave themselves out for the Windows programs, saying why.
enum class Need {
    ld_preload,
    pseudo_terminal,
    socket,
    nonblocking_pipe,
    pipe_size,
    no_standard_handles,
    named_pipe,
    unix_device,
    link_to_output,
    file_size_limit,
};

// Why the Windows programs cannot be tested with this need.
constexpr const char *why_windows_lacks(Need need) {
    switch (need) {
    case Need::ld_preload:
        return "faults are injected with LD_PRELOAD, which Windows programs do not use";
    case Need::pseudo_terminal:
        return "a Windows program's console is no terminal device, and its pause is the command "
               "interpreter's own";
    case Need::socket:
        return "a Windows program's standard output cannot be a socket";
    case Need::nonblocking_pipe:
        return "a Windows program's standard output cannot be a non-blocking pipe";
    case Need::pipe_size:
        return "the Windows build leaves its pipes as they are";
    case Need::no_standard_handles:
        return "a Windows program under Wine gets its standard handles whatever it inherits";
    case Need::named_pipe:
        return "a named pipe is not a file that Windows programs open";
    case Need::unix_device:
        return "/dev/full and /dev/zero are Unix devices, which only a Unix redirect or link "
               "gives a Windows program";
    case Need::link_to_output:
        return "Wine opens a link in its server, where /dev/stdout is not the program's output";
    case Need::file_size_limit:
        return "Windows sets no limit on the size of a file that a program writes";
    }
    return "";
}

// Why the programs under test cannot be tested with what a case needs, or
// nothing where they can.
std::string unavailable(Need need);

// Whether a case of a table is to be left out for what it needs, if
// anything, saying so.
bool skipped(const std::string &case_name, std::optional<Need> need);

// What a program reads from a file of these bytes through a text stream: the
// Windows run-time turns CR LF into LF and stops at Ctrl-Z.
std::string as_read(const std::string &bytes);

// What a text stream puts on disk or on the console for this text: the
// Windows run-time writes every LF as CR LF.
std::string as_written(const std::string &text);

// The open-failure report that both programs write.
inline const std::string cannot_open = " Impossibile aprire il file ";

// What the pause hand-off shows when no one is at the console: our own
// question here, the command interpreter's words on Windows.
std::string pause_words();

// The settings that load the fault-injection library into a program, with
// these faults, logging its openings, closings and kernel copies to log.
std::vector<std::string> with_faults(const std::string &log, std::vector<std::string> faults);

class WorkingDirectory {
  public:
    WorkingDirectory();
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory &) = delete;
    WorkingDirectory &operator=(const WorkingDirectory &) = delete;

    // In UTF-8, as every path in the harness is.
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // The same for std::filesystem and the file streams, which on Windows
    // take a plain string in the system's code page, not UTF-8.
    std::filesystem::path file_path(const std::string &name) const {
        return std::filesystem::u8path(file(name));
    }
    void write(const std::string &name, const std::string &bytes) const;
    std::string read(const std::string &name) const;
    // Every entry in the directory, with its bytes, sorted by name.
    std::string snapshot() const;

  private:
    std::string path_;
};

// A named pipe made at a path, and a writer that feeds it these bytes once a
// reader opens it; the writer is stopped when this goes.
class NamedPipeWriter {
  public:
    NamedPipeWriter(const std::string &path, const std::string &bytes);
    ~NamedPipeWriter();
    NamedPipeWriter(const NamedPipeWriter &) = delete;
    NamedPipeWriter &operator=(const NamedPipeWriter &) = delete;

  private:
    [[maybe_unused]] int writer_ = -1; // the writer's process, on POSIX
};

// Where a program's standard output goes.
enum class Output {
    pipe,             // a pipe that is read to the end as fast as it comes
    file,             // Launch::output_file, written from its start
    appended_file,    // Launch::output_file, opened for appending
    null_device,      // /dev/null, or NUL
    terminal,         // a pseudo-terminal in raw mode, captured
    nonblocking_pipe, // a pipe made non-blocking, and read slowly
    socket,           // a stream socket, captured
    closed,           // no standard output at all (>&-)
};

// How a program is started.
struct Launch {
    std::vector<std::string> arguments;
    std::vector<std::string> environment; // NAME=VALUE, added for this run
    Output output = Output::pipe;
    std::string output_file;
    int pipe_size = 0;             // the captured pipe made this many bytes wide first
    bool errors_to_output = false; // standard error where standard output goes (2>&1)
    bool input_closed = false;     // started without standard input (<&-)
    std::size_t read_at_most = std::string::npos; // then the reader goes away
    bool ignore_broken_pipe = false;              // SIGPIPE ignored, as a parent may leave it
    int time_limit = 0;                           // seconds, after which the program is stopped
    // The bytes that any file the program writes may grow to (ulimit -f).
    std::size_t file_size_limit = std::string::npos;
    // Standard output handed here as it comes, where it is a pipe, rather
    // than captured: an output of any size.
    std::function<void(const char *bytes, std::size_t count)> take_output;
};

struct Outcome {
    std::string console; // standard output, as captured
    std::string errors;  // standard error
    int exit_status = -1;
    int signal = 0;           // the signal that ended the program, if one did
    int pipe_size_before = 0; // the captured pipe's size in bytes when the program started
    int pipe_size = 0;        // and after the run
};

Outcome run(const std::string &program, const WorkingDirectory &directory,
            const Launch &launch = {});

// Whether the system lets this process make a pipe of this many bytes
// wider, as it may refuse a user without privileges.
bool pipe_can_be_widened_from(int size);

// Puts the program in place of this process, a child after fork, started
// through the build's launcher if it has one (Wine, a cross build's emulator).
[[noreturn]] void exec_program(const std::string &program,
                               const std::vector<std::string> &arguments = {});

// What the two sides of the harness, harness_posix.cpp and
// harness_windows.cpp, tell the rest.
namespace harness_side {
// Whether the test program, and so the programs it starts, are Windows programs.
extern const bool on_windows;
// Whether this side can give the Windows programs what a case needs that
// they lack themselves.
bool gives(Need need);
// The test program's command line in UTF-8, whatever the system's code page.
std::vector<std::string> arguments(int argc, char **argv);
} // namespace harness_side

// Tests of the programs as built; skipped when the build cannot run here.
class EndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        if (!target().unavailable.empty())
            GTEST_SKIP() << target().unavailable;
    }
};
