#include "pause.h"

#include "output.h"

#ifdef _WIN32

#include <cstdlib>

void pause_handoff() {
    flush_output();
    std::system("pause");
}

#else

// This platform's command interpreter has no "pause", so it is done here: the
// same question, and a wait for one key, unechoed, when standard input is a
// terminal. The terminal is put back as it was however the wait ends.

#include <cerrno>
#include <csignal>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int ending_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

termios terminal_settings;
struct sigaction previous_actions[std::size(ending_signals)];

void restore_terminal_and_end(int signal_number) {
    tcsetattr(STDIN_FILENO, TCSANOW, &terminal_settings);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

void wait_for_key() {
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
}

} // namespace

void pause_handoff() {
    // Echo goes off before the question, so that no key pressed after it shows.
    const bool at_terminal =
        isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &terminal_settings) == 0;
    if (at_terminal) {
        struct sigaction restoring = {};
        restoring.sa_handler = restore_terminal_and_end;
        for (std::size_t i = 0; i < std::size(ending_signals); ++i)
            sigaction(ending_signals[i], &restoring, &previous_actions[i]);
        termios waiting = terminal_settings;
        waiting.c_lflag &= ~(ICANON | ECHO);
        waiting.c_cc[VMIN] = 1;
        waiting.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &waiting);
    }
    write_output("Premere un tasto per continuare . . . ");
    flush_output();
    if (at_terminal) {
        wait_for_key();
        tcsetattr(STDIN_FILENO, TCSANOW, &terminal_settings);
        for (std::size_t i = 0; i < std::size(ending_signals); ++i)
            sigaction(ending_signals[i], &previous_actions[i], nullptr);
    }
    write_output("\n");
    flush_output();
}

#endif
