// The harness's Windows side: programs started with CreateProcess, their
// standard handles a pipe, a file or NUL, their output read on threads of
// its own so that neither pipe can fill while the other is read. Paths and
// settings are UTF-8 here as on POSIX, and reach Windows in UTF-16, which
// holds any name, where the code page of the "A" functions may not.

#include "harness.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <functional>
#include <stdexcept>
#include <thread>
#include <windows.h>

#include <shellapi.h>

namespace {

[[noreturn]] void fail(const std::string &what) {
    throw std::runtime_error(what + " failed with Windows error " + std::to_string(GetLastError()));
}

// Closed when it goes out of scope, unless it was never opened.
class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;

    HANDLE get() const { return handle_; }
    HANDLE *put() {
        close();
        return &handle_;
    }
    void close() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
        handle_ = nullptr;
    }

  private:
    HANDLE handle_ = nullptr;
};

std::wstring utf16(const std::string &utf8) {
    if (utf8.empty())
        return L"";
    const int size = static_cast<int>(utf8.size());
    const int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    if (units == 0 || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size,
                                          text.data(), units) == 0)
        fail("converting to UTF-16: " + utf8);
    return text;
}

std::string utf8(const wchar_t *utf16_text) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16_text, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    if (bytes == 0 ||
        WideCharToMultiByte(CP_UTF8, 0, utf16_text, -1, text.data(), bytes, nullptr, nullptr) == 0)
        fail("converting to UTF-8");
    text.pop_back(); // the terminating NUL
    return text;
}

SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};

HANDLE open_for_child(const std::string &path, DWORD access, DWORD disposition) {
    const HANDLE file = CreateFileW(utf16(path).c_str(), access,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inheritable, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        fail("opening " + path);
    return file;
}

// A pipe whose writing end the child inherits.
void make_pipe(Handle &reading, Handle &writing) {
    if (!CreatePipe(reading.put(), writing.put(), &inheritable, 0) ||
        !SetHandleInformation(reading.get(), HANDLE_FLAG_INHERIT, 0))
        fail("CreatePipe");
}

// Everything that comes through a pipe, or its first bytes, after which the
// reader goes away, as a reader that has seen enough does.
// Handed to `take`, where there is one, rather than captured.
void read_pipe(Handle &reading, std::string &captured, std::size_t at_most,
               const std::function<void(const char *, std::size_t)> &take) {
    char chunk[65536];
    while (captured.size() < at_most) {
        DWORD got = 0;
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, at_most - captured.size()));
        if (!ReadFile(reading.get(), chunk, wanted, &got, nullptr) || got == 0)
            break;
        if (take)
            take(chunk, got);
        else
            captured.append(chunk, got);
    }
    reading.close();
}

// One argument as the C run-time splits a command line: in quotes, with the
// backslashes before a quote doubled, where it is empty or holds white space
// or a quote. The bytes of UTF-8 beyond ASCII are none of those.
std::string command_line_word(const std::string &argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string result = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        result.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        result += c;
    }
    result.append(2 * backslashes, '\\');
    return result + "\"";
}

std::string name_of(const std::string &setting) {
    std::string name = setting.substr(0, setting.find('='));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

// This process's environment with these settings added, or put in place of
// those of the same name, which Windows compares without case.
std::wstring environment_block(const std::vector<std::string> &settings) {
    std::vector<std::string> all;
    wchar_t *const inherited = GetEnvironmentStringsW();
    for (const wchar_t *entry = inherited; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
        const std::string setting = utf8(entry);
        const bool replaced =
            std::any_of(settings.begin(), settings.end(), [&setting](const std::string &added) {
                return name_of(added) == name_of(setting);
            });
        if (!replaced)
            all.push_back(setting);
    }
    FreeEnvironmentStringsW(inherited);
    all.insert(all.end(), settings.begin(), settings.end());
    std::wstring block;
    for (const std::string &setting : all)
        block += utf16(setting) + L'\0';
    return block + L'\0';
}

} // namespace

// Windows has no devices of Unix's to give its programs.
const bool harness_side::on_windows = true;
bool harness_side::gives(Need) { return false; }

std::vector<std::string> harness_side::arguments(int, char **) {
    int count = 0;
    wchar_t **const words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr)
        fail("CommandLineToArgvW");
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8(words[i]));
    LocalFree(words);
    return arguments;
}

NamedPipeWriter::NamedPipeWriter(const std::string &, const std::string &) {
    throw std::logic_error("no named pipe is a file on Windows");
}

NamedPipeWriter::~NamedPipeWriter() = default;

// A pipe's size is the system's to choose here.
bool pipe_can_be_widened_from(int) { return false; }

Outcome run(const std::string &program, const WorkingDirectory &directory, const Launch &launch) {
    if (launch.file_size_limit != std::string::npos)
        throw std::logic_error("a limit on a file's size, which Windows does not set");
    Handle input, output_reading, output, errors_reading, errors;
    if (!launch.input_closed)
        *input.put() = open_for_child("NUL", GENERIC_READ, OPEN_EXISTING);
    switch (launch.output) {
    case Output::pipe:
        make_pipe(output_reading, output);
        break;
    case Output::file:
        *output.put() = open_for_child(launch.output_file, GENERIC_WRITE, OPEN_EXISTING);
        break;
    case Output::appended_file:
        // Appended to by every write, and open for the program to ask which file it is.
        *output.put() =
            open_for_child(launch.output_file,
                           FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_EXISTING);
        break;
    case Output::null_device:
        *output.put() = open_for_child("NUL", GENERIC_WRITE, OPEN_EXISTING);
        break;
    case Output::closed:
        break;
    default:
        throw std::logic_error("an output that the Windows programs cannot be given");
    }
    if (!launch.errors_to_output)
        make_pipe(errors_reading, errors);

    std::string path = program;
    std::replace(path.begin(), path.end(), '/', '\\');
    std::string command_line = command_line_word(path);
    for (const std::string &argument : launch.arguments)
        command_line += " " + command_line_word(argument);
    std::wstring wide_command_line = utf16(command_line);
    std::wstring environment = environment_block(launch.environment);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = output.get();
    startup.hStdError = launch.errors_to_output ? output.get() : errors.get();
    PROCESS_INFORMATION started = {};
    if (!CreateProcessW(nullptr, wide_command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        utf16(directory.path()).c_str(), &startup, &started))
        fail("starting " + command_line);
    const Handle process(started.hProcess);
    CloseHandle(started.hThread);
    // Only the child holds the writing ends now, so that the pipes end with it.
    input.close();
    output.close();
    errors.close();

    Outcome outcome;
    std::thread error_reader;
    if (errors_reading.get() != nullptr)
        error_reader = std::thread(read_pipe, std::ref(errors_reading), std::ref(outcome.errors),
                                   std::string::npos, nullptr);
    std::thread output_reader;
    if (output_reading.get() != nullptr)
        output_reader = std::thread(read_pipe, std::ref(output_reading), std::ref(outcome.console),
                                    launch.read_at_most, std::cref(launch.take_output));
    const DWORD bound =
        launch.time_limit > 0 ? static_cast<DWORD>(launch.time_limit) * 1000 : INFINITE;
    if (WaitForSingleObject(process.get(), bound) == WAIT_TIMEOUT) {
        TerminateProcess(process.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        outcome.signal = 9; // stopped at its bound, as SIGKILL stops it elsewhere
    }
    if (output_reader.joinable())
        output_reader.join();
    if (error_reader.joinable())
        error_reader.join();
    DWORD status = 0;
    GetExitCodeProcess(process.get(), &status);
    outcome.exit_status = static_cast<int>(status);
    return outcome;
}
