#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The native build, which the options can replace, so that the test program
// also runs by itself.
Target native_build() {
    Target build;
    build.textdump = DEFAULT_TEXTDUMP;
    build.textsave = DEFAULT_TEXTSAVE;
    build.fault_injection = DEFAULT_FAULT_INJECTION;
    return build;
}

Target the_target = native_build();

[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// What windows_unavailable.txt lists, as configure writes it out.
struct Unavailable {
    const char *need;
    const char *why;
};
const Unavailable unavailable_on_windows[] = {
#include "windows_unavailable.inc"
};

// A test program on Linux gives the Windows programs under Wine its own
// devices, through a link or a redirect.
bool harness_gives(const std::string &need) { return need == "a Unix device"; }

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

const Target &target() { return the_target; }

std::string unavailable(const std::string &need) {
    for (const Unavailable &entry : unavailable_on_windows)
        if (entry.need == need)
            return target().windows && !harness_gives(need) ? entry.why : "";
    throw std::logic_error("not a need that windows_unavailable.txt lists: " + need);
}

bool skipped(const std::string &case_name, const std::string &need) {
    const std::string why = need.empty() ? "" : unavailable(need);
    if (!why.empty())
        std::cout << "Left out: the case \"" << case_name << "\", as " << why << "\n";
    return !why.empty();
}

std::string as_read(const std::string &bytes) {
    if (!target().windows)
        return bytes;
    std::string text;
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    return text;
}

std::string as_written(const std::string &text) {
    if (!target().windows)
        return text;
    std::string bytes;
    for (char c : text) {
        if (c == '\n')
            bytes += '\r';
        bytes += c;
    }
    return bytes;
}

std::string pause_words() {
    return target().windows ? "Press any key to continue... "
                            : "Premere un tasto per continuare . . . \n";
}

std::vector<std::string> with_faults(const std::string &log, std::vector<std::string> faults) {
    faults.push_back("LD_PRELOAD=" + target().fault_injection);
    faults.push_back("FAULT_LOG=" + log);
    // A sanitized program wants its own run-time first in line.
    faults.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return faults;
}

WorkingDirectory::WorkingDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "textfiles-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp");
    path_ = pattern;
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WorkingDirectory::write(const std::string &name, const std::string &bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + file(name));
}

std::string WorkingDirectory::read(const std::string &name) const { return read_file(file(name)); }

std::string WorkingDirectory::snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto &entry : std::filesystem::directory_iterator(path_)) {
        const std::string name = entry.path().filename().string();
        entries[name] = entry.is_regular_file() ? read_file(entry.path().string()) : "(not a file)";
    }
    std::string all;
    for (const auto &[name, bytes] : entries)
        all += name + ":\n" + bytes + "\n";
    return all;
}

NamedPipeWriter::NamedPipeWriter(const std::string &path, const std::string &bytes) {
    if (mkfifo(path.c_str(), 0644) != 0)
        fail("mkfifo");
    writer_ = fork();
    if (writer_ < 0)
        fail("fork");
    if (writer_ == 0) {
        const int pipe = open(path.c_str(), O_WRONLY); // waits for the reader
        _exit(write(pipe, bytes.data(), bytes.size()) < 0 ? 1 : 0);
    }
}

NamedPipeWriter::~NamedPipeWriter() {
    kill(writer_, SIGKILL);
    waitpid(writer_, nullptr, 0);
}

void exec_program(const std::string &program, const std::vector<std::string> &arguments) {
    std::vector<std::string> command = target().launcher;
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

Outcome run(const std::string &program, const WorkingDirectory &directory, const Launch &launch) {
    int output_pipe[2], error_pipe[2];
    if (launch.output == Output::terminal) {
        if (openpty(&output_pipe[0], &output_pipe[1], nullptr, nullptr, nullptr) != 0)
            fail("openpty");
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
    if (pipe2(error_pipe, O_CLOEXEC) != 0)
        fail("pipe");
    if (launch.output == Output::nonblocking_pipe)
        fcntl(output_pipe[1], F_SETFL, O_NONBLOCK);
    const pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child == 0) {
        const int input = open("/dev/null", O_RDONLY);
        const int output = launch.output == Output::file
                               ? open(launch.output_file.c_str(), O_WRONLY)
                           : launch.output == Output::appended_file
                               ? open(launch.output_file.c_str(), O_WRONLY | O_APPEND)
                           : launch.output == Output::null_device ? open("/dev/null", O_WRONLY)
                                                                  : output_pipe[1];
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
        if (launch.ignore_broken_pipe)
            signal(SIGPIPE, SIG_IGN);
        if (launch.time_limit > 0)
            alarm(static_cast<unsigned>(launch.time_limit));
        exec_program(program, launch.arguments);
    }
    close(output_pipe[1]);
    close(error_pipe[1]);

    Outcome outcome;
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
            if (i == 0)
                wanted = std::min(wanted, launch.read_at_most - outcome.console.size());
            const ssize_t got = wanted > 0 ? read(streams[i].fd, chunk, wanted) : 0;
            if (got > 0) {
                captured[i]->append(chunk, static_cast<std::size_t>(got));
                if (i == 0 && launch.output == Output::nonblocking_pipe)
                    usleep(1000);
            } else {
                if (i == 0)
                    outcome.pipe_size = fcntl(streams[i].fd, F_GETPIPE_SZ);
                close(streams[i].fd);
                streams[i].fd = -1;
                --open_streams;
            }
        }
    }
    int status;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            fail("waitpid");
    if (WIFEXITED(status))
        outcome.exit_status = WEXITSTATUS(status);
    else
        outcome.signal = WTERMSIG(status);
    return outcome;
}

// Arguments after GoogleTest's own: --textdump=PATH, --textsave=PATH and
// --fault-injection=PATH; --launcher=WORD for each word of what the programs
// are started through (Wine, a cross build's emulator); for the Windows build
// also --windows and --env=NAME=VALUE; --unavailable=REASON where the build
// cannot run here.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = argument.substr(argument.find('=') + 1);
        if (argument.rfind("--textdump=", 0) == 0)
            the_target.textdump = value;
        else if (argument.rfind("--textsave=", 0) == 0)
            the_target.textsave = value;
        else if (argument.rfind("--fault-injection=", 0) == 0)
            the_target.fault_injection = value;
        else if (argument == "--windows")
            the_target.windows = true;
        else if (argument.rfind("--launcher=", 0) == 0)
            the_target.launcher.push_back(value);
        else if (argument.rfind("--env=", 0) == 0)
            putenv(argv[i] + std::strlen("--env="));
        else if (argument.rfind("--unavailable=", 0) == 0)
            the_target.unavailable = value;
    }
    return RUN_ALL_TESTS();
}
