#include "pause.h"

// This platform's command interpreter has no "pause", so it is done here: the
// same question, and a wait for one key, unechoed, when standard input is a
// terminal. The terminal is changed only once the question is out, and given
// back as it was however the wait ends, and for as long as the program is
// stopped.

#include <cerrno>
#include <csignal>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include "key_bytes.h"
#include "output.h"

namespace {

// How long the rest of a key that has come in part is waited for: the bytes
// of one key are sent together, but a slow line may space them out.
constexpr int rest_of_key_ms = 50;

// The signals that the pause takes over: every number up to the platform's
// last, whatever signals the platform has, so that none whose default
// action ends or stops the program (SIGTSTP, SIGTTIN, SIGTTOU) is missed.
// Each gives the terminal back and then takes its default action, so that
// one that does nothing by default and is not among the exceptions below
// still does nothing; the continuation has a handler of its own. FreeBSD
// numbers its real-time signals past NSIG.
#if defined(__FreeBSD__)
constexpr int last_signal = SIGRTMAX;
#else
constexpr int last_signal = NSIG - 1;
#endif

// Left alone: what does nothing by default (a child's end, urgent data on a
// socket, a window's new size, a request for the status where the platform
// has one), and what cannot be caught.
bool taken_over(int signal_number) {
    switch (signal_number) {
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
#ifdef SIGINFO
    case SIGINFO:
#endif
    case SIGKILL:
    case SIGSTOP:
        return false;
    default:
        return true;
    }
}

struct sigaction previous_actions[last_signal + 1];
// Those whose previous action is to be given back: not ignored on entry,
// and not one of those that the C library keeps for itself.
bool handled[last_signal + 1];

termios entry_settings;
termios waiting_settings; // one key at a time, unechoed
// Whether this program has set the waiting settings and not given them back
// since: only a terminal taken is given back.
volatile std::sig_atomic_t terminal_taken = 0;

void set_terminal(const termios &settings) {
    while (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
}

// A program started or continued in the background (the shell's "&", "bg")
// leaves the terminal to the shell, whose settings it would undo: it takes
// and gives back the terminal only in the foreground. A terminal that is not
// the program's controlling one (tcgetpgrp fails) has no background.
bool in_foreground() {
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground == getpgrp() || foreground < 0;
}

void take_terminal() {
    if (in_foreground()) {
        terminal_taken = 1;
        set_terminal(waiting_settings);
    }
}

void give_terminal_back() {
    if (terminal_taken && in_foreground())
        set_terminal(entry_settings);
    terminal_taken = 0;
}

void change_mask(int how, int signal_number) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, signal_number);
    sigprocmask(how, &signals, nullptr);
}

// Gives the terminal back and lets the signal take its default action here:
// one that ends the program ends it, one that stops it stops it, and the
// terminal is taken again when the program goes on.
void give_back_and_act(int signal_number) {
    const int saved_errno = errno;
    give_terminal_back();
    struct sigaction by_default = {}, ours;
    by_default.sa_handler = SIG_DFL;
    sigaction(signal_number, &by_default, &ours);
    change_mask(SIG_UNBLOCK, signal_number);
    std::raise(signal_number);
    change_mask(SIG_BLOCK, signal_number);
    sigaction(signal_number, &ours, nullptr);
    take_terminal();
    errno = saved_errno;
}

// Whatever the terminal was given while the program was stopped, even by a
// stop that could not be caught, is the shell's: in the foreground the
// terminal is taken again, in the background it stays the shell's.
void take_terminal_again(int) {
    const int saved_errno = errno;
    terminal_taken = 0;
    take_terminal();
    errno = saved_errno;
}

void take_over_signals() {
    struct sigaction handling = {};
    handling.sa_flags = SA_RESTART;
    // One handler at a time, so that none undoes the terminal after another
    // has given it back.
    sigfillset(&handling.sa_mask);
    for (int signal_number = 1; signal_number <= last_signal; ++signal_number) {
        handling.sa_handler = signal_number == SIGCONT ? take_terminal_again : give_back_and_act;
        handled[signal_number] =
            taken_over(signal_number) &&
            sigaction(signal_number, nullptr, &previous_actions[signal_number]) == 0 &&
            previous_actions[signal_number].sa_handler != SIG_IGN &&
            sigaction(signal_number, &handling, nullptr) == 0;
    }
}

// Gives the terminal back and the signals their actions, with the signals
// held meanwhile: one that comes now finds the terminal already given back.
void give_back_terminal_and_signals() {
    sigset_t every_signal, previous_mask;
    sigfillset(&every_signal);
    sigprocmask(SIG_BLOCK, &every_signal, &previous_mask);
    give_terminal_back();
    for (int signal_number = 1; signal_number <= last_signal; ++signal_number)
        if (handled[signal_number])
            sigaction(signal_number, &previous_actions[signal_number], nullptr);
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

// Whether input comes within the time given (-1: however long it takes). A
// terminal in non-blocking mode is waited for all the same. select, as poll
// does not serve terminals everywhere (macOS).
bool input_comes(int timeout_ms) {
    int ready;
    do {
        fd_set terminal;
        FD_ZERO(&terminal);
        FD_SET(STDIN_FILENO, &terminal);
        timeval timeout = {timeout_ms / 1000, timeout_ms % 1000 * 1000};
        ready = select(STDIN_FILENO + 1, &terminal, nullptr, nullptr,
                       timeout_ms < 0 ? nullptr : &timeout);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Waits for a key and consumes it whole, a byte at a time, so that nothing
// typed after it is taken: that is the shell's. Only the rest of a key that
// has come in part is waited for, and not for long. A key cut short is known
// to have ended only by the byte that cannot continue it, and that byte has
// been read: it is taken with the key, as nothing can be put back.
void wait_for_key() {
    KeyBytes key;
    while (!key.ended() && input_comes(key.begun() ? rest_of_key_ms : -1)) {
        unsigned char byte;
        const ssize_t count = read(STDIN_FILENO, &byte, 1);
        if (count > 0)
            key.take(&byte, 1);
        else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return; // the terminal has hung up
    }
}

} // namespace

void pause_handoff() {
    write_output("Premere un tasto per continuare . . . ");
    // The terminal is changed only once the question is out: a program that
    // cannot ask it, or ends trying, leaves the terminal as it was.
    if (flush_output() && isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &entry_settings) == 0) {
        waiting_settings = entry_settings;
        waiting_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        waiting_settings.c_cc[VMIN] = 1;
        waiting_settings.c_cc[VTIME] = 0;
        take_over_signals();
        take_terminal();
        wait_for_key();
        give_back_terminal_and_signals();
    }
    write_output("\n");
    flush_output();
}

// A shell's terminal outlives the programs that it runs.
bool console_closes_on_exit() { return false; }
