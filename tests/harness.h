#pragma once

// End-to-end harness: each test runs a built program as a user would, in a
// fresh working directory with standard input from /dev/null, and looks at
// its console bytes, exit status and files.

#include <string>
#include <vector>

#include <gtest/gtest.h>

// The build under test: the native programs, or the Windows ones under Wine.
struct Target {
    std::vector<std::string> launcher; // what the program is started through, if anything
    std::string textdump;
    std::string textsave;
    std::string fault_injection; // the library that makes openings fail, for LD_PRELOAD
    bool windows = false;
    std::string unavailable; // why this build cannot be run here, when it cannot
};

const Target &target();

// What a program reads from a file of these bytes through a text stream: the
// Windows run-time turns CR LF into LF and stops at Ctrl-Z.
std::string as_read(const std::string &bytes);

// What a text stream puts on disk or on the console for this text: the
// Windows run-time writes every LF as CR LF.
std::string as_written(const std::string &text);

// The open-failure report that both programs write.
inline const std::string cannot_open = " Impossibile aprire il file ";

// What the pause hand-off shows when no one is at the console: our own
// question here, the command interpreter's words under Wine.
std::string pause_words();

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

struct Launch {
    std::vector<std::string> arguments;
    std::string standard_output;          // a file to write to instead of capturing
    std::vector<std::string> environment; // NAME=VALUE, added for this run
};

struct Outcome {
    std::string console; // standard output, as captured
    std::string errors;  // standard error
    int exit_status = -1;
    int signal = 0; // the signal that ended the program, if one did
};

Outcome run(const std::string &program, const WorkingDirectory &directory,
            const Launch &launch = {});

// Tests of the programs as built; skipped when the build cannot run here.
class EndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        if (!target().unavailable.empty())
            GTEST_SKIP() << target().unavailable;
    }
};
