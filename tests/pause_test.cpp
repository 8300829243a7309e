// The pause hand-off with a person at a terminal: a pseudo-terminal stands in
// for the console, and the test types at it. The program runs as a shell with
// job control runs it, in a process group of its own in the terminal's
// foreground; a stand-in for the shell, its parent in the terminal's session,
// reports each change of the program's state, stops included, takes the
// foreground back when the program stops, and continues it in the foreground
// or the background when told, as "fg" and "bg" do.

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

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
    bool output_gone = false; // standard output a pipe whose reader has gone
    bool background = false;  // started in the background, as "&" starts it
    bool echo_off = false;    // the terminal not echoing, as a shell reading a line sets it
};

// The stand-in for the shell: its job, on its terminal, and what "fg" and
// "bg" do, told by SIGUSR1 and SIGUSR2.
pid_t job = 0;
int job_terminal = -1;

void bring_to_foreground(int) {
    tcsetpgrp(job_terminal, job);
    kill(job, SIGCONT);
}

void continue_in_background(int) { kill(job, SIGCONT); }

// Whether the terminal waits for one key at a time, unechoed.
bool unechoed(const termios &, const termios &now) { return (now.c_lflag & (ECHO | ICANON)) == 0; }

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

    // Starts the program and reads what it shows up to the question, then,
    // unless it runs in the background, waits until it has the terminal.
    void start(const WorkingDirectory &directory, const Start &how = {}) {
        ASSERT_EQ(openpty(&terminal_, &program_side_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(program_side_, &before_), 0);
        if (how.echo_off) {
            before_.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ASSERT_EQ(tcsetattr(program_side_, TCSANOW, &before_), 0);
        }
        int report[2];
        ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
        shell_ = fork();
        ASSERT_GE(shell_, 0);
        if (shell_ == 0)
            act_as_shell(report[1], directory.path(), how);
        close(report[1]);
        changes_ = report[0];
        ASSERT_TRUE(read_report(&program_, sizeof program_, 10000)) << "the program did not start";
        if (how.output_gone)
            return;
        EXPECT_EQ(read_terminal(terminal_, question, 10000), cannot_open + question);
        if (!how.background) {
            ASSERT_TRUE(settings_come(unechoed)) << "the pause does not wait unechoed";
        }
    }

    // A write into a full terminal that a signal interrupts (a child's
    // end) takes only part of the keys: the rest follows.
    void type(const std::string &keys) {
        for (std::size_t typed = 0; typed < keys.size();) {
            const ssize_t written = write(terminal_, keys.data() + typed, keys.size() - typed);
            ASSERT_TRUE(written > 0 || (written < 0 && errno == EINTR))
                << "the terminal took no more keys after " << typed;
            if (written > 0)
                typed += static_cast<std::size_t>(written);
        }
    }

    // Sends the program the signal, where one is given, else types the keys.
    void signal_or_type(int signal_number, const std::string &keys) {
        if (signal_number != 0)
            kill(program_, signal_number);
        else
            type(keys);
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

    // Whether the terminal comes to settings that pass the test within a bound.
    bool settings_come(bool (*test)(const termios &wanted, const termios &now),
                       const termios &wanted = {}) const {
        for (int tries = 0; tries < 10000; ++tries) {
            if (test(wanted, settings()))
                return true;
            usleep(1000);
        }
        return false;
    }

    bool settings_become(const termios &wanted) const {
        return settings_come(same_settings, wanted);
    }

    // What the shell does with a stopped job: "fg" continues it in the
    // terminal's foreground, "bg" in the background.
    void fg() const { kill(shell_, SIGUSR1); }
    void bg() const { kill(shell_, SIGUSR2); }

    // The next line that the terminal gives whatever reads it after the program.
    std::string next_line() const { return read_terminal(program_side_, "\n", 10000); }

    // What the terminal gives whatever reads it after the program, up to this text.
    std::string lines_until(const std::string &end) const {
        return read_terminal(program_side_, end, 10000);
    }

    // Whether the last change reported was the program's end.
    bool ended() const { return ended_; }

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
        int output[2];
        if (how.output_gone && pipe(output) != 0)
            _exit(1);
        const pid_t program = fork();
        if (program == 0) {
            const rlimit no_core = {0, 0}; // ended by signals that would dump one
            setrlimit(RLIMIT_CORE, &no_core);
            if (how.cannot_stop) {
                setsid();
                ioctl(program_side_, TIOCSCTTY, 0);
            } else {
                setpgid(0, 0);
                if (!how.background) {
                    std::signal(SIGTTOU, SIG_IGN); // taking the foreground from the background
                    tcsetpgrp(program_side_, getpid());
                    std::signal(SIGTTOU, SIG_DFL);
                }
            }
            if (how.ignored_signal != 0)
                std::signal(how.ignored_signal, SIG_IGN);
            for (int standard = 0; standard <= 2; ++standard)
                dup2(program_side_, standard);
            close(program_side_);
            if (how.output_gone) {
                dup2(output[1], 1);
                close(output[0]);
                close(output[1]);
            }
            if (how.non_blocking)
                fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
            if (chdir(directory.c_str()) == 0)
                exec_program(target().textdump);
            _exit(127);
        }
        if (how.output_gone) {
            close(output[0]);
            close(output[1]);
        }
        job = program;
        job_terminal = program_side_;
        std::signal(SIGUSR1, bring_to_foreground);
        std::signal(SIGUSR2, continue_in_background);
        std::signal(SIGTTOU, SIG_IGN); // taking the foreground back from a stopped job
        if (write(report, &program, sizeof program) != sizeof program)
            _exit(1);
        for (;;) {
            int status;
            if (waitpid(program, &status, WUNTRACED | WCONTINUED) < 0) {
                if (errno == EINTR)
                    continue;
                _exit(1);
            }
            if (WIFSTOPPED(status))
                tcsetpgrp(program_side_, getpgrp());
            if (write(report, &status, sizeof status) != sizeof status)
                _exit(1);
            if (WIFEXITED(status) || WIFSIGNALED(status))
                _exit(0);
        }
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

// The wait has ended on a key: the program ends by itself, with status 1,
// the key unechoed and the line ended, and the terminal as it was.
void expect_ended_by_key(PausedProgram &paused) {
    int status;
    ASSERT_TRUE(paused.next_change(status, 10000)) << "the key did not end the wait";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(read_terminal(paused.terminal(), "", 200), "\r\n")
        << "the key was echoed, or the line was not ended";
    EXPECT_TRUE(same_settings(paused.before(), paused.settings()))
        << "the terminal was not restored";
}

void end_with_key(PausedProgram &paused, const std::string &key) {
    ASSERT_NO_FATAL_FAILURE(paused.type(key));
    expect_ended_by_key(paused);
}

// How a row's program is started: as its `start` says, where it has one,
// else as a shell with job control starts a command.
template <typename Row> auto start_of(const Row &row, int) -> decltype(Start(row.start)) {
    return row.start;
}
template <typename Row> Start start_of(const Row &, long) { return {}; }

// A table of cases, each a test of its own, named by its row: each opens
// with textdump started at the pause as its row says.
template <typename Row>
class PauseTable : public EndToEnd, public testing::WithParamInterface<Row> {
  protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (const std::string why = unavailable(Need::pseudo_terminal);
            !IsSkipped() && !why.empty())
            GTEST_SKIP() << why;
        if (!IsSkipped()) {
            ASSERT_NO_FATAL_FAILURE(paused.start(directory, start_of(this->GetParam(), 0)));
        }
    }

    WorkingDirectory directory; // no file-input.txt: textdump pauses
    PausedProgram paused;
};

// A row as a failure shows it: by its name, not the bytes of its value.
template <typename Row>
auto operator<<(std::ostream &out, const Row &row) -> decltype(row.name, out) {
    return out << '"' << row.name << '"';
}

// A row's name as a test's: its words joined by underscores.
struct RowName {
    template <typename Row> std::string operator()(const testing::TestParamInfo<Row> &row) const {
        std::string name;
        for (const char c : std::string(row.param.name)) {
            if (std::isalnum(static_cast<unsigned char>(c)))
                name += c;
            else if (!name.empty() && name.back() != '_')
                name += '_';
        }
        while (!name.empty() && name.back() == '_')
            name.pop_back();
        return name;
    }
};

// How the wait ends: keys typed at the terminal, or a signal sent to the
// program. A key lets the program end by itself, with status 1; the signals
// end it.
struct Ending {
    const char *name;
    const char *keys;
    int signal_sent;
    int ending_signal;
};

using Endings = PauseTable<Ending>;

TEST_P(Endings, WaitsForAKeyUnechoedAndLeavesTheTerminalAsItWas) {
    const Ending &ending = GetParam();
    // The question is out; the program must still be waiting.
    ASSERT_TRUE(paused.still_waiting()) << "the program did not wait";

    ASSERT_NO_FATAL_FAILURE(paused.signal_or_type(ending.signal_sent, ending.keys));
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

INSTANTIATE_TEST_SUITE_P(PauseAtTerminal, Endings,
                         testing::Values(Ending{"a key", "x", 0, 0}, Ending{"Enter", "\r", 0, 0},
                                         Ending{"Ctrl-C", "\x03", 0, SIGINT},
                                         Ending{"termination", "", SIGTERM, SIGTERM}),
                         RowName());

// Every signal of the platform's, by number, that the C library lets a
// program take over (glibc keeps two of the real-time ones for itself), by
// its default action: each that ends the program, sent during the wait,
// still ends it, with the terminal given back first; each that does nothing
// leaves the wait as it was. The stops are the stop table's; nothing
// survives SIGKILL.
struct SentSignal {
    std::string name;
    int number;
};

std::vector<SentSignal> platform_signals(bool ending) {
    std::vector<SentSignal> signals;
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction current;
        if (number == SIGKILL || number == SIGSTOP || number == SIGTSTP || number == SIGTTIN ||
            number == SIGTTOU || sigaction(number, nullptr, &current) != 0)
            continue;
        const bool does_nothing =
            number == SIGCHLD || number == SIGURG || number == SIGWINCH || number == SIGCONT;
        if (does_nothing == ending)
            continue;
        const char *abbreviation = sigabbrev_np(number);
        const std::string name = abbreviation != nullptr ? std::string("SIG") + abbreviation
                                 : number == SIGRTMIN    ? "SIGRTMIN"
                                 : number > SIGRTMIN
                                     ? "SIGRTMIN plus " + std::to_string(number - SIGRTMIN)
                                     : "signal";
        signals.push_back({name + " " + std::to_string(number), number});
    }
    return signals;
}

// Whether the signal reached the program: an emulator may have no host
// signal for one of the guest's.
bool sent(pid_t program, int number) { return kill(program, number) == 0 || errno != EINVAL; }

using EndingSignals = PauseTable<SentSignal>;

TEST_P(EndingSignals, GivesTheTerminalBackBeforeEverySignalThatEndsTheProgram) {
    if (!sent(paused.program(), GetParam().number))
        GTEST_SKIP() << "this system sends no signal " << GetParam().number;
    int status;
    ASSERT_TRUE(paused.next_change(status, 10000)) << "the program did not end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam().number)
        << "the program did not die of the signal";
    EXPECT_TRUE(same_settings(paused.before(), paused.settings()))
        << "the terminal was not given back";
}

INSTANTIATE_TEST_SUITE_P(PauseAtTerminal, EndingSignals, testing::ValuesIn(platform_signals(true)),
                         RowName());

using SignalsThatDoNothing = PauseTable<SentSignal>;

TEST_P(SignalsThatDoNothing, KeepsWaitingThroughEverySignalThatDoesNothingByDefault) {
    const termios waiting = paused.settings();
    if (!sent(paused.program(), GetParam().number))
        GTEST_SKIP() << "this system sends no signal " << GetParam().number;
    ASSERT_TRUE(paused.still_waiting()) << "the program did not wait";
    EXPECT_TRUE(paused.settings_become(waiting)) << "the pause no longer waits unechoed";
    end_with_key(paused, "x");
}

INSTANTIATE_TEST_SUITE_P(PauseAtTerminal, SignalsThatDoNothing,
                         testing::ValuesIn(platform_signals(false)), RowName());

// Standard output gone when the question is written, as in `{ sleep 1;
// textdump; } | true`: the terminal is never changed, whether the program
// dies of the broken pipe or, with SIGPIPE ignored, ends at once, its report
// on standard error, the terminal.
struct OutputGone {
    const char *name;
    Start start;       // standard output gone, and a signal ignored or none
    int ending_signal; // 0: the program ends by itself, with status 1
    std::string shown; // on the terminal
};

using OutputsGone = PauseTable<OutputGone>;

TEST_P(OutputsGone, LeavesTheTerminalAsItWasWhenTheQuestionCannotBeWritten) {
    const OutputGone &gone = GetParam();
    int status;
    ASSERT_TRUE(paused.next_change(status, 10000)) << "the program waited";
    if (gone.ending_signal != 0)
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == gone.ending_signal);
    else
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(read_terminal(paused.terminal(), "", 200), gone.shown);
    EXPECT_TRUE(same_settings(paused.before(), paused.settings())) << "the terminal was changed";
}

INSTANTIATE_TEST_SUITE_P(
    PauseAtTerminal, OutputsGone,
    testing::Values(OutputGone{"dies of SIGPIPE", {0, false, false, true}, SIGPIPE, ""},
                    OutputGone{"SIGPIPE ignored", {SIGPIPE, false, false, true}, 0, cannot_open}),
    RowName());

// Keys that send several bytes at once. Whatever part of one the pause left
// would reach the shell, which would take it for a command.
struct Key {
    const char *name;
    const char *bytes;
};

using Keys = PauseTable<Key>;

TEST_P(Keys, ConsumesTheWholeKeyAndNothingTypedAfterIt) {
    ASSERT_NO_FATAL_FAILURE(end_with_key(paused, GetParam().bytes));
    ASSERT_NO_FATAL_FAILURE(paused.type("dopo\n"));
    EXPECT_EQ(paused.next_line(), "dopo\n") << "the key was not consumed whole";
}

INSTANTIATE_TEST_SUITE_P(PauseAtTerminal, Keys,
                         testing::Values(Key{"an arrow key", "\x1b[A"},
                                         Key{"a function key", "\x1b[15~"},
                                         Key{"a letter with an accent", "\xc3\xa8"},
                                         Key{"Escape", "\x1b"}, Key{"Alt with a letter", "\x1bx"}),
                         RowName());

// A paste of many lines, each typed with Enter, and what the shell reads of it.
struct Paste {
    std::string typed, read;
};

Paste paste_of_lines(int count) {
    Paste paste;
    for (int line = 1; line <= count; ++line) {
        const std::string text = "echo riga " + std::to_string(line);
        paste.typed += text + "\r";
        paste.read += text + "\n";
    }
    return paste;
}

// A key with more typed straight after it, as a quick typist or a paste
// sends them: the pause takes the key alone, and the rest is the shell's,
// read after the program has ended, in order, byte for byte. A key cut
// short (a lone Escape or UTF-8 lead byte, a Latin-1 letter, an unfinished
// sequence) is known to have ended only when a byte that cannot continue it
// has been read: the pause takes that byte with the key.
struct TypedTogether {
    std::string name;
    std::string key;
    std::string after;
    std::string left;       // what the shell reads, after the terminal's own translation of CR
    std::string later = {}; // typed a moment after the rest
    // The terminal not echoing: what it shows is then the program's alone.
    Start start = {0, false, false, false, false, true};
};

std::vector<TypedTogether> typed_together() {
    const Paste paste = paste_of_lines(1500);
    return {
        {"a letter, then a command", "x", "dopo\r", "dopo\n"},
        {"an arrow key, then a command", "\x1b[A", "ls\r", "ls\n"},
        {"a function key, then a command", "\x1b[15~", "ls\r", "ls\n"},
        {"two Enters", "\r", "\r", "\n"},
        {"a letter with an accent, then a plain one", "\xc3\xa8", "e", "e"},
        {"a letter, then a paste", "x", paste.typed, paste.read},
        {"two Escapes", "\x1b", "\x1b", ""},
        {"a lone UTF-8 lead byte, then a letter", "\xc3", "x", ""},
        {"a Latin-1 letter with an accent, then a command", "\xe8", "ls\r", "s\n"},
        {"an unfinished escape sequence, then Enter", "\x1b[", "\r", ""},
        {"a Latin-1 letter, then a key that sends several bytes", "\xe8", "\x1b[A", "[A"},
        {"a Latin-1 letter, then a command, and another a moment later", "\xe8", "echo uno\r",
         "cho uno\necho due\n", "echo due\r"},
        {"a Latin-1 letter, then a paste", "\xe8", paste.typed, paste.read.substr(1)},
    };
}

using KeysTypedTogether = PauseTable<TypedTogether>;

TEST_P(KeysTypedTogether, TakesOneKeyAndLeavesWhatFollowsIt) {
    const TypedTogether &typed = GetParam();
    // A paste fills the terminal, which takes the rest of it only as the
    // shell reads; a line typed last marks where what was left ends.
    std::thread typist([&] {
        paused.type(typed.key + typed.after);
        if (!typed.later.empty()) {
            usleep(50 * 1000);
            paused.type(typed.later);
        }
        paused.type("fine\r");
    });
    expect_ended_by_key(paused);
    const std::string left = paused.lines_until("fine\n");
    typist.join();
    const std::string expected = typed.left + "fine\n";
    std::size_t same = 0;
    while (same < left.size() && same < expected.size() && left[same] == expected[same])
        ++same;
    EXPECT_EQ(left.size(), expected.size()) << "the shell reads another length";
    EXPECT_EQ(left.substr(same, 40), expected.substr(same, 40))
        << "the shell reads another text from byte " << same;
}

INSTANTIATE_TEST_SUITE_P(PauseAtTerminal, KeysTypedTogether, testing::ValuesIn(typed_together()),
                         RowName());

// A stop from the terminal's stop key or from a signal, then a continuation
// as the shell's "fg" makes it, after the shell has set the terminal as it
// wants it for itself.
struct Stop {
    const char *name;
    const char *keys;
    int signal_sent;
    int stopping_signal;
    bool given_back; // a stop that cannot be caught leaves the terminal as it is
};

using Stops = PauseTable<Stop>;

TEST_P(Stops, GivesTheTerminalBackWhileStoppedAndTakesItAgainOnContinuing) {
    const Stop &stop = GetParam();
    const termios waiting = paused.settings();

    ASSERT_NO_FATAL_FAILURE(paused.signal_or_type(stop.signal_sent, stop.keys));
    int status;
    ASSERT_TRUE(paused.next_change(status, 10000) && WIFSTOPPED(status))
        << "the program did not stop";
    EXPECT_EQ(WSTOPSIG(status), stop.stopping_signal) << "another signal stopped the program";
    EXPECT_TRUE(same_settings(stop.given_back ? paused.before() : waiting, paused.settings()))
        << "the terminal was not given back when the program stopped";
    paused.set_settings(paused.before());

    paused.fg();
    ASSERT_TRUE(paused.next_change(status, 10000) && WIFCONTINUED(status))
        << "the program did not continue";
    EXPECT_TRUE(paused.settings_become(waiting))
        << "the terminal was not taken again when the program continued";
    ASSERT_TRUE(paused.still_waiting()) << "the program did not wait after continuing";
    end_with_key(paused, "x");
}

INSTANTIATE_TEST_SUITE_P(PauseAtTerminal, Stops,
                         testing::Values(Stop{"Ctrl-Z", "\x1a", 0, SIGTSTP, true},
                                         Stop{"SIGTSTP", "", SIGTSTP, SIGTSTP, true},
                                         Stop{"SIGTTIN", "", SIGTTIN, SIGTTIN, true},
                                         Stop{"SIGTTOU", "", SIGTTOU, SIGTTOU, true},
                                         Stop{"a stop that cannot be caught", "", SIGSTOP, SIGSTOP,
                                              false}),
                         RowName());

// A program in the background, started there ("&") or continued there after
// a stop ("bg"), leaves the terminal to the shell and still waits; brought
// to the foreground ("fg"), it takes the terminal and waits unechoed. A
// signal that ends it there, or while it is stopped, leaves the terminal as
// the shell has set it since: a line editor's settings, say, which the
// program's settings from before the stop would undo.
struct InTheBackground {
    const char *name;
    Start start;
    const char *stop_keys;   // typed first, then "bg"
    int stop_signal;         // or sent first, then "bg"
    int ending_signal;       // sent once the shell has set the terminal; 0: "fg", then a key
    bool sent_while_stopped; // the ending signal sent before "bg"
};

using Backgrounds = PauseTable<InTheBackground>;

TEST_P(Backgrounds, LeavesTheTerminalToTheShellInTheBackground) {
    const InTheBackground &background = GetParam();
    // As a line editor sets the terminal: a key at a time, unechoed, CR as typed.
    termios shell_settings = paused.before();
    shell_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    shell_settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    int status;
    if (*background.stop_keys != '\0' || background.stop_signal != 0) {
        ASSERT_NO_FATAL_FAILURE(
            paused.signal_or_type(background.stop_signal, background.stop_keys));
        ASSERT_TRUE(paused.next_change(status, 10000) && WIFSTOPPED(status))
            << "the program did not stop";
        paused.set_settings(paused.before()); // the shell's, after a stop that left the pause's
        if (background.sent_while_stopped) {
            paused.set_settings(shell_settings);
            kill(paused.program(), background.ending_signal);
        }
        paused.bg();
        ASSERT_TRUE(paused.next_change(status, 10000) && (WIFCONTINUED(status) || paused.ended()))
            << "the program did not continue";
    }
    if (!background.sent_while_stopped) {
        ASSERT_TRUE(paused.still_waiting()) << "the program did not wait in the background";
        EXPECT_TRUE(same_settings(paused.before(), paused.settings()))
            << "the terminal was taken from the background";
    }
    if (background.ending_signal != 0) {
        if (!background.sent_while_stopped) {
            paused.set_settings(shell_settings);
            kill(paused.program(), background.ending_signal);
        }
        ASSERT_TRUE(paused.ended() || paused.next_change(status, 10000))
            << "the program did not end";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == background.ending_signal)
            << "the program did not die of the signal";
        EXPECT_TRUE(same_settings(shell_settings, paused.settings()))
            << "the terminal was given settings from the background";
        return;
    }
    paused.fg();
    EXPECT_TRUE(paused.settings_come(unechoed)) << "the terminal was not taken in the foreground";
    end_with_key(paused, "x");
}

const Start started_with_ampersand = {0, false, false, false, true};

INSTANTIATE_TEST_SUITE_P(
    PauseAtTerminal, Backgrounds,
    testing::Values(
        InTheBackground{"started with &", started_with_ampersand, "", 0, 0, false},
        InTheBackground{"Ctrl-Z, then bg", {}, "\x1a", 0, 0, false},
        InTheBackground{"SIGSTOP, then bg", {}, "", SIGSTOP, 0, false},
        InTheBackground{"started with &, then SIGTERM", started_with_ampersand, "", 0, SIGTERM,
                        false},
        InTheBackground{"Ctrl-Z, then bg, then SIGTERM", {}, "\x1a", 0, SIGTERM, false},
        InTheBackground{"SIGSTOP, then bg, then SIGTERM", {}, "", SIGSTOP, SIGTERM, false},
        InTheBackground{
            "SIGSTOP, then SIGTERM while stopped, then bg", {}, "", SIGSTOP, SIGTERM, true}),
    RowName());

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

using StartsStillWaiting = PauseTable<StillWaiting>;

TEST_P(StartsStillWaiting, KeepsWaitingThroughWhatMustNotEndTheWait) {
    const StillWaiting &start = GetParam();
    const termios waiting = paused.settings();
    ASSERT_NO_FATAL_FAILURE(paused.signal_or_type(start.signal_sent, start.keys));
    ASSERT_TRUE(paused.still_waiting()) << "the program did not wait";
    EXPECT_TRUE(paused.settings_become(waiting)) << "the pause no longer waits unechoed";
    end_with_key(paused, "x");
}

INSTANTIATE_TEST_SUITE_P(PauseAtTerminal, StartsStillWaiting,
                         testing::Values(StillWaiting{"SIGHUP ignored", {SIGHUP}, "", SIGHUP},
                                         StillWaiting{"SIGINT ignored", {SIGINT}, "\x03", 0},
                                         StillWaiting{"SIGQUIT ignored", {SIGQUIT}, "\x1c", 0},
                                         StillWaiting{"SIGTERM ignored", {SIGTERM}, "", SIGTERM},
                                         StillWaiting{"a non-blocking terminal", {0, true}, "", 0},
                                         StillWaiting{"Ctrl-Z where the program cannot stop",
                                                      {0, false, true},
                                                      "\x1a",
                                                      0}),
                         RowName());

} // namespace
