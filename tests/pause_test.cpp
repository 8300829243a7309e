// The pause hand-off with a person at a terminal: a pseudo-terminal stands in
// for the console, and the test types at it. The program runs as a shell with
// job control runs it, in a process group of its own in the terminal's
// foreground; a stand-in for the shell, its parent in the terminal's session,
// reports each change of the program's state, stops included.

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "harness.h"

namespace {

class PauseAtTerminal : public EndToEnd {
  protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (const std::string why = unavailable("a pseudo-terminal"); !IsSkipped() && !why.empty())
            GTEST_SKIP() << why;
    }
};

const std::string question = "Premere un tasto per continuare . . . ";

// Reads what the program wrote to the terminal until `until` has shown (when
// given), or until no more comes.
std::string read_terminal(int terminal, const std::string &until, int timeout_ms) {
    std::string shown;
    pollfd ready = {terminal, POLLIN, 0};
    while ((until.empty() || shown.find(until) == std::string::npos) &&
           poll(&ready, 1, timeout_ms) > 0) {
        char chunk[256];
        const ssize_t got = read(terminal, chunk, sizeof chunk);
        if (got <= 0)
            break;
        shown.append(chunk, static_cast<std::size_t>(got));
    }
    return shown;
}

bool same_settings(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// How the program is started, beyond its terminal.
struct Start {
    int ignored_signal = 0;    // ignored by the parent, as under nohup
    bool non_blocking = false; // standard input in non-blocking mode
    // The program leads a session of its own, with no shell that could bring
    // it back: the system does not stop it.
    bool cannot_stop = false;
};

// textdump with no file-input.txt, at the pause, on a pseudo-terminal of its own.
class PausedProgram {
  public:
    PausedProgram() = default;
    PausedProgram(const PausedProgram &) = delete;
    PausedProgram &operator=(const PausedProgram &) = delete;

    ~PausedProgram() {
        if (program_ > 0 && !ended_)
            kill(program_, SIGKILL);
        int status;
        if (shell_ > 0)
            waitpid(shell_, &status, 0);
        for (int descriptor : {terminal_, program_side_, changes_})
            if (descriptor >= 0)
                close(descriptor);
    }

    // Starts the program and reads what it shows up to the question.
    void start(const WorkingDirectory &directory, const Start &how = {}) {
        ASSERT_EQ(openpty(&terminal_, &program_side_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(program_side_, &before_), 0);
        int report[2];
        ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
        shell_ = fork();
        ASSERT_GE(shell_, 0);
        if (shell_ == 0)
            act_as_shell(report[1], directory.path(), how);
        close(report[1]);
        changes_ = report[0];
        ASSERT_TRUE(read_report(&program_, sizeof program_, 10000)) << "the program did not start";
        EXPECT_EQ(read_terminal(terminal_, question, 10000), cannot_open + question);
    }

    void type(const std::string &keys) {
        ASSERT_EQ(write(terminal_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // The next change of the program's state, as waitpid tells it; false if
    // none comes within the bound.
    bool next_change(int &status, int bound_ms) {
        if (!read_report(&status, sizeof status, bound_ms))
            return false;
        ended_ = WIFEXITED(status) || WIFSIGNALED(status);
        return true;
    }

    // Whether the program is still at the pause a moment later.
    bool still_waiting() {
        int status;
        return !next_change(status, 200);
    }

    void set_settings(const termios &settings) const {
        tcsetattr(program_side_, TCSANOW, &settings);
    }

    termios settings() const {
        termios now = {};
        tcgetattr(program_side_, &now);
        return now;
    }

    // Whether the terminal comes to these settings within a bound.
    bool settings_become(const termios &wanted) const {
        for (int tries = 0; tries < 1000; ++tries) {
            if (same_settings(settings(), wanted))
                return true;
            usleep(10 * 1000);
        }
        return false;
    }

    // The next line that the terminal gives whatever reads it after the program.
    std::string next_line() const { return read_terminal(program_side_, "\n", 10000); }

    // What the terminal gives whatever reads it after the program, up to this text.
    std::string lines_until(const std::string &end) const {
        return read_terminal(program_side_, end, 10000);
    }

    const termios &before() const { return before_; }
    int terminal() const { return terminal_; }
    pid_t program() const { return program_; }

  private:
    // Runs the program in its own process group, gives it the terminal's
    // foreground, and reports its pid and then each change of its state.
    [[noreturn]] void act_as_shell(int report, const std::string &directory, const Start &how) {
        close(terminal_);
        if (!how.cannot_stop) {
            setsid();
            ioctl(program_side_, TIOCSCTTY, 0);
        }
        const pid_t program = fork();
        if (program == 0) {
            if (how.cannot_stop) {
                setsid();
                ioctl(program_side_, TIOCSCTTY, 0);
            } else {
                setpgid(0, 0);
                std::signal(SIGTTOU, SIG_IGN); // taking the foreground from the background
                tcsetpgrp(program_side_, getpid());
                std::signal(SIGTTOU, SIG_DFL);
            }
            if (how.ignored_signal != 0)
                std::signal(how.ignored_signal, SIG_IGN);
            for (int standard = 0; standard <= 2; ++standard)
                dup2(program_side_, standard);
            close(program_side_);
            if (how.non_blocking)
                fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
            if (chdir(directory.c_str()) == 0)
                exec_program(target().textdump);
            _exit(127);
        }
        if (write(report, &program, sizeof program) != sizeof program)
            _exit(1);
        int status;
        do {
            if (waitpid(program, &status, WUNTRACED | WCONTINUED) < 0 ||
                write(report, &status, sizeof status) != sizeof status)
                _exit(1);
        } while (!WIFEXITED(status) && !WIFSIGNALED(status));
        _exit(0);
    }

    bool read_report(void *value, std::size_t size, int bound_ms) {
        pollfd ready = {changes_, POLLIN, 0};
        return poll(&ready, 1, bound_ms) > 0 &&
               read(changes_, value, size) == static_cast<ssize_t>(size);
    }

    int terminal_ = -1;     // the side the person types at and sees
    int program_side_ = -1; // the program's standard input, output and error
    int changes_ = -1;      // what the shell reports
    termios before_ = {};
    pid_t shell_ = -1;
    pid_t program_ = -1;
    bool ended_ = false;
};

// A key ends the wait: the program ends by itself, with status 1, the key
// unechoed and the line ended, and the terminal as it was.
void end_with_key(PausedProgram &paused, const std::string &key) {
    ASSERT_NO_FATAL_FAILURE(paused.type(key));
    int status;
    ASSERT_TRUE(paused.next_change(status, 10000)) << "the key did not end the wait";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(read_terminal(paused.terminal(), "", 200), "\r\n")
        << "the key was echoed, or the line was not ended";
    EXPECT_TRUE(same_settings(paused.before(), paused.settings()))
        << "the terminal was not restored";
}

// How the wait ends: keys typed at the terminal, or a signal sent to the
// program. A key lets the program end by itself, with status 1; the signals
// end it.
struct Ending {
    const char *name;
    const char *keys;
    int signal_sent;
    int ending_signal;
};

TEST_F(PauseAtTerminal, WaitsForAKeyUnechoedAndLeavesTheTerminalAsItWas) {
    const Ending endings[] = {
        {"a key", "x", 0, 0},
        {"Enter", "\r", 0, 0},
        {"Ctrl-C", "\x03", 0, SIGINT},
        {"termination", "", SIGTERM, SIGTERM},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.name);
        WorkingDirectory directory; // no file-input.txt: textdump pauses
        PausedProgram paused;
        ASSERT_NO_FATAL_FAILURE(paused.start(directory));

        // The question is out; the program must still be waiting.
        ASSERT_TRUE(paused.still_waiting()) << "the program did not wait";

        if (ending.signal_sent != 0)
            kill(paused.program(), ending.signal_sent);
        else
            ASSERT_NO_FATAL_FAILURE(paused.type(ending.keys));
        int status;
        ASSERT_TRUE(paused.next_change(status, 10000)) << "the program did not end";
        const std::string shown = read_terminal(paused.terminal(), "", 200);

        if (ending.ending_signal == 0) {
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_EQ(shown, "\r\n") << "the key was echoed, or the line was not ended";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.ending_signal);
        }
        EXPECT_TRUE(same_settings(paused.before(), paused.settings()))
            << "the terminal was not restored";
    }
}

// Keys that send several bytes at once. Whatever part of one the pause left
// would reach the shell, which would take it for a command.
struct Key {
    const char *name;
    const char *bytes;
};

TEST_F(PauseAtTerminal, ConsumesTheWholeKeyAndNothingTypedAfterIt) {
    const Key keys[] = {
        {"an arrow key", "\x1b[A"},
        {"a function key", "\x1b[15~"},
        {"a letter with an accent", "\xc3\xa8"},
        {"Escape", "\x1b"},
        {"Alt with a letter", "\x1bx"},
    };
    for (const Key &key : keys) {
        SCOPED_TRACE(key.name);
        WorkingDirectory directory;
        PausedProgram paused;
        ASSERT_NO_FATAL_FAILURE(paused.start(directory));
        ASSERT_NO_FATAL_FAILURE(end_with_key(paused, key.bytes));
        ASSERT_NO_FATAL_FAILURE(paused.type("dopo\n"));
        EXPECT_EQ(paused.next_line(), "dopo\n") << "the key was not consumed whole";
    }
}

// Whether this system lets a program put a byte into its terminal's input
// as if typed (TIOCSTI), as the pause does with a byte read past its key.
// Some refuse it to all but the administrator (Linux from 6.2 with
// dev.tty.legacy_tiocsti off); the pause then loses that byte.
bool typed_bytes_can_be_given_back() {
    static const bool can = [] {
        const pid_t child = fork();
        if (child == 0) {
            int controller, terminal;
            setsid(); // the terminal opened next becomes the child's own
            if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0)
                _exit(1);
            ioctl(terminal, TIOCSCTTY, 0);
            char byte = 'x';
            _exit(ioctl(terminal, TIOCSTI, &byte) == 0 ? 0 : 1);
        }
        int status;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return can;
}

// A key with more typed straight after it, as a quick typist or a paste
// sends them: the pause takes the key alone, and the rest is the shell's,
// read after the program has ended. A key cut short (a lone Escape or
// UTF-8 lead byte, a Latin-1 letter, an unfinished sequence) is known to
// have ended only when a byte that cannot continue it has been read: the
// pause gives that byte back.
struct TypedTogether {
    const char *name;
    const char *key;
    const char *after;
    const char *left;        // what the shell reads, after the terminal's own translation of CR
    bool given_back = false; // the first byte after the key was read, then given back
};

TEST_F(PauseAtTerminal, TakesOneKeyAndLeavesWhatFollowsIt) {
    const TypedTogether cases[] = {
        {"a letter, then a command", "x", "dopo\r", "dopo\n"},
        {"an arrow key, then a command", "\x1b[A", "ls\r", "ls\n"},
        {"a function key, then a command", "\x1b[15~", "ls\r", "ls\n"},
        {"two Enters", "\r", "\r", "\n"},
        {"a letter with an accent, then a plain one", "\xc3\xa8", "e", "e"},
        {"two Escapes", "\x1b", "\x1b", "\x1b", true},
        {"a lone UTF-8 lead byte, then a letter", "\xc3", "x", "x", true},
        {"a Latin-1 letter with an accent, then a command", "\xe8", "ls\r", "ls\n", true},
        {"an unfinished escape sequence, then Enter", "\x1b[", "\r", "\n", true},
        {"a Latin-1 letter, then a key that sends several bytes", "\xe8", "\x1b[A", "\x1b[A", true},
    };
    for (const TypedTogether &typed : cases) {
        SCOPED_TRACE(typed.name);
        WorkingDirectory directory;
        PausedProgram paused;
        ASSERT_NO_FATAL_FAILURE(paused.start(directory));
        ASSERT_NO_FATAL_FAILURE(end_with_key(paused, std::string(typed.key) + typed.after));
        // A line typed later marks where what was left ends.
        ASSERT_NO_FATAL_FAILURE(paused.type("fine\r"));
        std::string left = typed.left;
        if (typed.given_back && !typed_bytes_can_be_given_back())
            left.erase(0, 1);
        EXPECT_EQ(paused.lines_until("fine\n"), left + "fine\n");
    }
}

// A stop from the terminal's stop key or from a signal, then a continuation
// as the shell's "fg" makes it, after the shell has set the terminal as it
// wants it for itself.
struct Stop {
    const char *name;
    const char *keys;
    int signal_sent;
    bool given_back; // a stop that cannot be caught leaves the terminal as it is
};

void stop_and_continue(const Stop &stop) {
    WorkingDirectory directory;
    PausedProgram paused;
    ASSERT_NO_FATAL_FAILURE(paused.start(directory));
    const termios waiting = paused.settings();
    EXPECT_EQ(waiting.c_lflag & (ECHO | ICANON), 0u) << "the pause does not wait unechoed";

    if (stop.signal_sent != 0)
        kill(paused.program(), stop.signal_sent);
    else
        ASSERT_NO_FATAL_FAILURE(paused.type(stop.keys));
    int status;
    ASSERT_TRUE(paused.next_change(status, 10000) && WIFSTOPPED(status))
        << "the program did not stop";
    EXPECT_TRUE(same_settings(stop.given_back ? paused.before() : waiting, paused.settings()))
        << "the terminal was not given back when the program stopped";
    paused.set_settings(paused.before());

    kill(paused.program(), SIGCONT);
    ASSERT_TRUE(paused.next_change(status, 10000) && WIFCONTINUED(status))
        << "the program did not continue";
    EXPECT_TRUE(paused.settings_become(waiting))
        << "the terminal was not taken again when the program continued";
    ASSERT_TRUE(paused.still_waiting()) << "the program did not wait after continuing";
    end_with_key(paused, "x");
}

TEST_F(PauseAtTerminal, GivesTheTerminalBackWhileStoppedAndTakesItAgainOnContinuing) {
    const Stop stops[] = {
        {"Ctrl-Z", "\x1a", 0, true},
        {"a stop signal", "", SIGTSTP, true},
        {"a stop that cannot be caught", "", SIGSTOP, false},
    };
    for (const Stop &stop : stops) {
        SCOPED_TRACE(stop.name);
        stop_and_continue(stop);
    }
}

// Starts under which the pause must still wait for a key after something
// that does not end it: a signal that the parent ignores stays ignored, a
// non-blocking terminal is waited for, and a stop key that cannot stop the
// program leaves the pause as it was.
struct StillWaiting {
    const char *name;
    Start start;
    const char *keys;
    int signal_sent;
};

void expect_still_waiting(const StillWaiting &start) {
    WorkingDirectory directory;
    PausedProgram paused;
    ASSERT_NO_FATAL_FAILURE(paused.start(directory, start.start));
    const termios waiting = paused.settings();
    if (start.signal_sent != 0)
        kill(paused.program(), start.signal_sent);
    else
        ASSERT_NO_FATAL_FAILURE(paused.type(start.keys));
    ASSERT_TRUE(paused.still_waiting()) << "the program did not wait";
    EXPECT_TRUE(paused.settings_become(waiting)) << "the pause no longer waits unechoed";
    end_with_key(paused, "x");
}

TEST_F(PauseAtTerminal, KeepsWaitingThroughWhatMustNotEndTheWait) {
    const StillWaiting cases[] = {
        {"SIGHUP ignored", {SIGHUP}, "", SIGHUP},
        {"SIGINT ignored", {SIGINT}, "\x03", 0},
        {"SIGQUIT ignored", {SIGQUIT}, "\x1c", 0},
        {"SIGTERM ignored", {SIGTERM}, "", SIGTERM},
        {"a non-blocking terminal", {0, true}, "", 0},
        {"Ctrl-Z where the program cannot stop", {0, false, true}, "\x1a", 0},
    };
    for (const StillWaiting &start : cases) {
        SCOPED_TRACE(start.name);
        expect_still_waiting(start);
    }
}

} // namespace
