// The pause hand-off with a person at a terminal: a pseudo-terminal stands in
// for the console, and the test types at it.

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
        if (target().windows)
            GTEST_SKIP() << "the Windows build's pause is the command interpreter's own";
    }
};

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
    const std::string question = "Premere un tasto per continuare . . . ";
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.name);
        WorkingDirectory directory; // no file-input.txt: textdump pauses
        int terminal, program_side;
        ASSERT_EQ(openpty(&terminal, &program_side, nullptr, nullptr, nullptr), 0);
        termios before;
        ASSERT_EQ(tcgetattr(program_side, &before), 0);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setsid();
            ioctl(program_side, TIOCSCTTY, 0);
            dup2(program_side, 0);
            dup2(program_side, 1);
            dup2(program_side, 2);
            close(terminal);
            if (chdir(directory.path().c_str()) == 0)
                execl(target().textdump.c_str(), target().textdump.c_str(), nullptr);
            _exit(127);
        }
        std::string shown = read_terminal(terminal, question, 10000);
        EXPECT_EQ(shown, cannot_open + question);

        // The question is out; the program must still be waiting.
        usleep(200 * 1000);
        int status;
        ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the program did not wait";

        if (ending.signal_sent != 0)
            kill(child, ending.signal_sent);
        else
            ASSERT_EQ(write(terminal, ending.keys, std::strlen(ending.keys)),
                      static_cast<ssize_t>(std::strlen(ending.keys)));
        ASSERT_EQ(waitpid(child, &status, 0), child);
        shown = read_terminal(terminal, "", 200);

        if (ending.ending_signal == 0) {
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
            EXPECT_EQ(shown, "\r\n") << "the key was echoed, or the line was not ended";
        } else {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.ending_signal);
        }
        termios after;
        ASSERT_EQ(tcgetattr(program_side, &after), 0);
        EXPECT_TRUE(same_settings(before, after)) << "the terminal was not restored";
        close(terminal);
        close(program_side);
    }
}

} // namespace
