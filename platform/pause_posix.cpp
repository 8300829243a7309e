#include "pause.h"

// This platform's command interpreter has no "pause", so it is done here: the
// same question, and a wait for one key, unechoed, when standard input is a
// terminal. The terminal is given back as it was however the wait ends, and
// for as long as the program is stopped.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include "output.h"

namespace {

// How long the rest of a key that has come in part is waited for: the bytes
// of one key are sent together, but a slow line may space them out.
constexpr int rest_of_key_ms = 50;

// Follows the bytes read so far, to tell whether the last key has come
// whole: an escape sequence up to its final byte, a UTF-8 letter up to its
// last continuation byte.
class KeyBytes {
  public:
    bool whole() const { return state_ == State::whole; }

    // Whether the byte can come next in the key begun. One that cannot
    // (a second Escape, Enter after "ESC [", a letter after a lone UTF-8
    // lead byte such as a Latin-1 "è") begins the next key.
    bool continues_with(unsigned char byte) const {
        switch (state_) {
        case State::after_escape:
            return byte != 0x1b; // Alt with a key: the key follows the escape
        case State::sequence_start:
        case State::sequence:
            return byte >= 0x20 && byte <= 0x7e;
        case State::last_byte:
            return byte >= 0x40 && byte <= 0x7e;
        case State::letter:
            return (byte & 0xc0) == 0x80;
        case State::whole:
            break;
        }
        return false;
    }

    // Takes the first byte of a key, or one that continues the key begun.
    void add(unsigned char byte) {
        switch (state_) {
        case State::after_escape:
            if (byte == '[' || byte == 'O')
                state_ = State::sequence_start;
            else
                start_key(byte);
            return;
        case State::sequence_start:
            if (byte == '[') { // the Linux console's function keys: ESC [ [ A
                state_ = State::last_byte;
                return;
            }
            [[fallthrough]];
        case State::sequence: // parameters and intermediates, then the final byte
            state_ = byte <= 0x3f ? State::sequence : State::whole;
            return;
        case State::last_byte:
            state_ = State::whole;
            return;
        case State::letter:
            if (--continuation_bytes_ == 0)
                state_ = State::whole;
            return;
        case State::whole:
            start_key(byte);
            return;
        }
    }

  private:
    enum class State { whole, after_escape, sequence_start, sequence, last_byte, letter };

    void start_key(unsigned char byte) {
        if (byte == 0x1b) {
            state_ = State::after_escape;
        } else if (byte >= 0xc2 && byte <= 0xf4) {
            continuation_bytes_ = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : 1;
            state_ = State::letter;
        } else {
            state_ = State::whole;
        }
    }

    State state_ = State::whole;
    int continuation_bytes_ = 0;
};

// The signals whose actions the wait takes over, unless they were ignored on
// entry: those that end the program, then the stop and the continuation.
constexpr int handled_signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
struct sigaction previous_actions[std::size(handled_signals)];

termios entry_settings;
termios waiting_settings; // one key at a time, unechoed

void set_terminal(const termios &settings) {
    while (tcsetattr(STDIN_FILENO, TCSANOW, &settings) != 0 && errno == EINTR) {
    }
}

void change_mask(int how, int signal_number) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, signal_number);
    sigprocmask(how, &signals, nullptr);
}

void give_back_and_end(int signal_number) {
    set_terminal(entry_settings);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// Stops the program with the terminal as it was, as the stop key asks, and
// takes the terminal again when it goes on.
void give_back_and_stop(int) {
    const int saved_errno = errno;
    set_terminal(entry_settings);
    struct sigaction stopping = {}, ours;
    stopping.sa_handler = SIG_DFL;
    sigaction(SIGTSTP, &stopping, &ours);
    change_mask(SIG_UNBLOCK, SIGTSTP);
    std::raise(SIGTSTP);
    change_mask(SIG_BLOCK, SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
    set_terminal(waiting_settings);
    errno = saved_errno;
}

// Any stop, even one that could not be caught, may have left the terminal
// to the shell's settings.
void take_terminal_again(int) {
    const int saved_errno = errno;
    set_terminal(waiting_settings);
    errno = saved_errno;
}

sigset_t handled_signal_set() {
    sigset_t handled;
    sigemptyset(&handled);
    for (int signal_number : handled_signals)
        sigaddset(&handled, signal_number);
    return handled;
}

void take_over_signals() {
    struct sigaction handling = {};
    handling.sa_flags = SA_RESTART;
    // One handler at a time, so that none undoes the terminal after another
    // has given it back.
    handling.sa_mask = handled_signal_set();
    for (std::size_t i = 0; i < std::size(handled_signals); ++i) {
        const int signal_number = handled_signals[i];
        sigaction(signal_number, nullptr, &previous_actions[i]);
        if (previous_actions[i].sa_handler == SIG_IGN)
            continue;
        handling.sa_handler = signal_number == SIGTSTP   ? give_back_and_stop
                              : signal_number == SIGCONT ? take_terminal_again
                                                         : give_back_and_end;
        sigaction(signal_number, &handling, nullptr);
    }
}

// Gives the terminal back and the signals their actions, with the signals
// held meanwhile: one that comes now finds the terminal already given back.
void give_back_terminal() {
    const sigset_t handled = handled_signal_set();
    sigset_t previous_mask;
    sigprocmask(SIG_BLOCK, &handled, &previous_mask);
    set_terminal(entry_settings);
    for (std::size_t i = 0; i < std::size(handled_signals); ++i)
        sigaction(handled_signals[i], &previous_actions[i], nullptr);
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

// Puts a byte into the terminal's input as if it had been typed, where the
// system lets a program do so. The kernel reads one char there; qemu-user
// reads an int and hands the kernel that int in the host's byte order, so
// every char of an int holds the byte.
bool type_again(unsigned char byte) {
    char typed[sizeof(int)];
    std::memset(typed, byte, sizeof typed);
    return ioctl(STDIN_FILENO, TIOCSTI, typed) == 0;
}

// Gives the terminal back a byte read past the key, so that whoever reads
// after the pause gets it first. A byte typed again goes after whatever is
// waiting, so that is read and typed again after it.
void give_back(unsigned char byte) {
    int waiting = 0;
    if (ioctl(STDIN_FILENO, FIONREAD, &waiting) != 0 || !type_again(byte))
        return;
    unsigned char moved[256];
    while (waiting > 0) {
        const ssize_t count =
            read(STDIN_FILENO, moved, std::min(sizeof moved, static_cast<std::size_t>(waiting)));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            type_again(moved[i]);
        waiting -= static_cast<int>(count);
    }
}

// Waits for a key and consumes it whole, a byte at a time, so that nothing
// typed after it is taken: that is the shell's. Only the rest of a key that
// has come in part is waited for, and not for long; a byte that cannot be
// part of it is given back.
void wait_for_key() {
    KeyBytes key;
    bool any_read = false;
    while (input_comes(any_read ? rest_of_key_ms : -1)) {
        unsigned char byte;
        const ssize_t count = read(STDIN_FILENO, &byte, 1);
        if (count > 0) {
            if (any_read && !key.continues_with(byte)) {
                give_back(byte);
                return;
            }
            any_read = true;
            key.add(byte);
            if (key.whole())
                return;
        } else if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return; // the terminal has hung up
        }
    }
}

} // namespace

void pause_handoff() {
    // Echo goes off before the question, so that no key pressed after it shows.
    const bool at_terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &entry_settings) == 0;
    if (at_terminal) {
        waiting_settings = entry_settings;
        waiting_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        waiting_settings.c_cc[VMIN] = 1;
        waiting_settings.c_cc[VTIME] = 0;
        take_over_signals();
        set_terminal(waiting_settings);
    }
    write_output("Premere un tasto per continuare . . . ");
    flush_output();
    if (at_terminal) {
        wait_for_key();
        give_back_terminal();
    }
    write_output("\n");
    flush_output();
}

// A shell's terminal outlives the programs that it runs.
bool console_closes_on_exit() { return false; }
