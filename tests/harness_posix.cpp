// The harness's POSIX side: programs started with fork and exec, their
// output captured from a pipe, a pseudo-terminal or a socket.

#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Runs a program in a forked child whose descriptors 0, 1 and 2 are rewired first, while the
// parent gathers both output streams in one poll loop and then reaps the child. Failures in the
// parent become exceptions with errno's text, so the failing call must be the last one before the
// report. The child of a run never throws for a failed system call: it exits with 126 when its
// set-up fails and 127 when the program cannot be executed. The pipes' own ends are close-on-exec,
// so the program holds just the copies made for it.
[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

// The Windows programs run under Wine here, which takes Linux's devices
// through a link or a redirect, and opens a named pipe as a file.
const bool harness_side::on_windows = false;
bool harness_side::gives(Need need) {
    return need == Need::unix_device || need == Need::named_pipe;
}

std::vector<std::string> harness_side::arguments(int argc, char **argv) {
    return {argv, argv + argc};
}

NamedPipeWriter::NamedPipeWriter(const std::string &path, const std::string &bytes) {
    if (mkfifo(path.c_str(), 0644) != 0)
        fail("mkfifo");
    writer_ = fork();
    if (writer_ < 0)
        fail("fork");
    if (writer_ == 0) {
        const int pipe = open(path.c_str(), O_WRONLY); // waits for the reader
        // _exit, so that the child neither flushes buffers nor runs destructors that it shares
        // with the test program.
        _exit(write(pipe, bytes.data(), bytes.size()) < 0 ? 1 : 0);
    }
}

NamedPipeWriter::~NamedPipeWriter() {
    // Killed before the wait, as the writer may still be blocked in open when no reader ever came,
    // and the wait would then hang.
    kill(writer_, SIGKILL);
    waitpid(writer_, nullptr, 0);
}

void exec_program(const std::string &program, const std::vector<std::string> &arguments) {
    std::vector<std::string> command = target().launcher;
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    // argv points into the strings of command, which must not change from here on. The launcher's
    // first word, if there is one, is what gets executed.
    for (std::string &word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

Outcome run(const std::string &program, const WorkingDirectory &directory, const Launch &launch) {
    // Whatever the kind of output, index 0 is the end read here and index 1 the end the program
    // writes.
    int output_pipe[2], error_pipe[2];
    if (launch.output == Output::terminal) {
        if (openpty(&output_pipe[0], &output_pipe[1], nullptr, nullptr, nullptr) != 0)
            fail("openpty");
        // Without raw mode the terminal would turn each LF written into CR LF before it is
        // captured.
        termios raw;
        tcgetattr(output_pipe[1], &raw);
        cfmakeraw(&raw);
        tcsetattr(output_pipe[1], TCSANOW, &raw);
        fcntl(output_pipe[0], F_SETFD, FD_CLOEXEC);
        fcntl(output_pipe[1], F_SETFD, FD_CLOEXEC);
    } else if (launch.output == Output::socket) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output_pipe) != 0)
            fail("socketpair");
    } else if (pipe2(output_pipe, O_CLOEXEC) != 0) {
        fail("pipe");
    }
    if (launch.pipe_size > 0 && fcntl(output_pipe[1], F_SETPIPE_SZ, launch.pipe_size) < 0)
        fail("F_SETPIPE_SZ");
    Outcome outcome;
    outcome.pipe_size_before = fcntl(output_pipe[1], F_GETPIPE_SZ);
    if (pipe2(error_pipe, O_CLOEXEC) != 0)
        fail("pipe");
    if (launch.output == Output::nonblocking_pipe)
        fcntl(output_pipe[1], F_SETFL, O_NONBLOCK);
    const pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child == 0) {
        const int input = open("/dev/null", O_RDONLY);
        // Opened without O_CREAT or O_TRUNC: the file must exist already, and keeps any old bytes
        // past those written. A relative path counts from the harness's own directory, as chdir
        // comes later.
        const int output = launch.output == Output::file
                               ? open(launch.output_file.c_str(), O_WRONLY)
                           : launch.output == Output::appended_file
                               ? open(launch.output_file.c_str(), O_WRONLY | O_APPEND)
                           : launch.output == Output::null_device ? open("/dev/null", O_WRONLY)
                                                                  : output_pipe[1];
        // Descriptor 1 is set before 2, so that errors sent to the output follow the new standard
        // output and not the harness's.
        if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
            dup2(launch.errors_to_output ? 1 : error_pipe[1], 2) < 0 ||
            chdir(directory.path().c_str()) != 0)
            _exit(126);
        if (launch.input_closed)
            close(0);
        if (launch.output == Output::closed)
            close(1);
        for (const std::string &setting : launch.environment)
            putenv(const_cast<char *>(setting.c_str()));
        // An ignored signal, a pending alarm and a resource limit all outlast exec, so they can be
        // set here for the program.
        if (launch.ignore_broken_pipe)
            signal(SIGPIPE, SIG_IGN);
        if (launch.time_limit > 0)
            alarm(static_cast<unsigned>(launch.time_limit));
        const rlimit file_size = {launch.file_size_limit, launch.file_size_limit};
        if (launch.file_size_limit != std::string::npos && setrlimit(RLIMIT_FSIZE, &file_size) != 0)
            _exit(126);
        exec_program(program, launch.arguments);
    }
    // While the parent held a writing end, the streams would never end and the loop below would
    // not finish.
    close(output_pipe[1]);
    close(error_pipe[1]);

    pollfd streams[2] = {{output_pipe[0], POLLIN, 0}, {error_pipe[0], POLLIN, 0}};
    std::string *captured[2] = {&outcome.console, &outcome.errors};
    int open_streams = 2;
    while (open_streams > 0) {
        if (poll(streams, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            fail("poll");
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0)
                continue;
            char chunk[65536];
            std::size_t wanted = sizeof chunk;
            // With a limit of 100000, a first read of 65536 bytes leaves at most 34464 for the
            // next. Once nothing is wanted, the stream is closed as if it had ended.
            if (i == 0)
                wanted = std::min(wanted, launch.read_at_most - outcome.console.size());
            // A terminal whose other side has closed gives an error, not zero bytes, so both count
            // as the end.
            const ssize_t got = wanted > 0 ? read(streams[i].fd, chunk, wanted) : 0;
            if (got > 0 && i == 0 && launch.take_output) {
                launch.take_output(chunk, static_cast<std::size_t>(got));
            } else if (got > 0) {
                captured[i]->append(chunk, static_cast<std::size_t>(got));
                // The pause lets the program get ahead of the reader and find its pipe full.
                if (i == 0 && launch.output == Output::nonblocking_pipe)
                    usleep(1000);
            } else {
                if (i == 0)
                    outcome.pipe_size = fcntl(streams[i].fd, F_GETPIPE_SZ);
                close(streams[i].fd);
                // poll skips a negative descriptor, so the other stream can go on alone.
                streams[i].fd = -1;
                --open_streams;
            }
        }
    }
    int status;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    // A program ended by a signal, such as the time limit's SIGALRM, keeps the exit status of -1.
    if (WIFEXITED(status))
        outcome.exit_status = WEXITSTATUS(status);
    else
        outcome.signal = WTERMSIG(status);
    return outcome;
}

bool pipe_can_be_widened_from(int size) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        fail("pipe");
    // The system may round the size up, so the doubling starts from what it granted: with
    // 4096-byte pages, 5000 becomes 8192, and 16384 is asked for next.
    const bool widened = fcntl(ends[1], F_SETPIPE_SZ, size) >= 0 &&
                         fcntl(ends[1], F_SETPIPE_SZ, 2 * fcntl(ends[1], F_GETPIPE_SZ)) >= 0;
    close(ends[0]);
    close(ends[1]);
    return widened;
}
