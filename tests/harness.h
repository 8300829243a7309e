#pragma once

// End-to-end harness: each test runs a built program as a user would, in a
// fresh working directory with standard input from the null device, and
// looks at its console bytes, exit status and files.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// Why the Windows programs cannot be tested with what a case needs (one of
// the needs in windows_unavailable.txt), or nothing where it can run.
std::string unavailable(const std::string &need);

// Whether a case of a table is to be left out for what it needs, if
// anything, saying so.
bool skipped(const std::string &case_name, const std::string &need);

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

    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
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
};

struct Outcome {
    std::string console; // standard output, as captured
    std::string errors;  // standard error
    int exit_status = -1;
    int signal = 0;    // the signal that ended the program, if one did
    int pipe_size = 0; // the captured pipe's size in bytes after the run
};

Outcome run(const std::string &program, const WorkingDirectory &directory,
            const Launch &launch = {});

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
bool gives(const std::string &need);
} // namespace harness_side

// Tests of the programs as built; skipped when the build cannot run here.
class EndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        if (!target().unavailable.empty())
            GTEST_SKIP() << target().unavailable;
    }
};
