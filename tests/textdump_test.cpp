#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {

class Textdump : public EndToEnd {};

const std::string ruler(65, '-');

// The whole console output of a complete listing.
std::string listing(const std::string &word_line, const std::string &text) {
    return as_written("Lettura del file parola per parola:\n" + ruler + "\n" + word_line + "\n" +
                      ruler + "\n\nLettura del file riga per riga:\n" + ruler + "\n" + text + "\n" +
                      ruler + "\n\n");
}

Outcome run_textdump(const WorkingDirectory &directory, const Launch &launch = {}) {
    return run(target().textdump, directory, launch);
}

// A Linux path as Windows programs under Wine see it, on drive Z:.
std::string windows_path(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return "Z:" + path;
}

Outcome list(const std::string &input) {
    WorkingDirectory directory;
    directory.write("file-input.txt", input);
    return run_textdump(directory);
}

// The one place that spells out a listing byte by byte.
TEST_F(Textdump, ListsTwoLinesWordByWordThenLineByLine) {
    const Outcome outcome = list("uno due\ntre\n");
    EXPECT_EQ(outcome.console,
              as_written("Lettura del file parola per parola:\n"
                         "-----------------------------------------------------------------\n"
                         "uno due tre \n"
                         "-----------------------------------------------------------------\n"
                         "\n"
                         "Lettura del file riga per riga:\n"
                         "-----------------------------------------------------------------\n"
                         "uno due\n"
                         "tre\n"
                         "\n"
                         "-----------------------------------------------------------------\n"
                         "\n"));
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.errors, "");
}

struct ListingCase {
    const char *name;
    std::string input;
    std::string word_line;
    std::optional<std::string> windows_word_line = std::nullopt;
};

// Texts that show what the listing makes of each kind of byte and line.
std::vector<ListingCase> listing_cases() {
    const std::string long_line(150, 'x');
    const std::string long_word = std::string(40, 'p') + std::string(300000, 'q');
    return {
        {"empty file", "", ""},
        {"no final line feed", "uno due\ntre", "uno due tre "},
        {"white space only", " \t\n\n  \r\n\v\f", ""},
        {"tabs, blanks and empty lines", "\t uno\t\tdue   tre\n\n\nquattro\n",
         "uno due tre quattro "},
        {"line of 150 characters", long_line + "\nfine\n", long_line + " fine "},
        {"word longer than any buffer", long_word + " corta", long_word + " corta "},
        {"NUL inside a line", std::string("prima\0dopo\n", 11), std::string("prima\0dopo ", 11)},
        {"CR LF line ends", "uno\r\ndue\r\n", "uno due "},
        {"lone carriage returns", "uno\rdue\r", "uno due "},
        {"bytes outside ASCII", "perch\xc3\xa9 citt\xc3\xa0\n\xff\x80\n",
         "perch\xc3\xa9 citt\xc3\xa0 \xff\x80 "},
        {"Ctrl-Z inside the text",
         "uno\x1a"
         "due\n",
         "uno\x1a"
         "due ",
         "uno "},
    };
}

TEST_F(Textdump, ListsEveryKindOfText) {
    for (const ListingCase &listing_case : listing_cases()) {
        SCOPED_TRACE(listing_case.name);
        const std::string word_line = target().windows && listing_case.windows_word_line
                                          ? *listing_case.windows_word_line
                                          : listing_case.word_line;
        const Outcome outcome = list(listing_case.input);
        EXPECT_EQ(outcome.console, listing(word_line, as_read(listing_case.input)));
        EXPECT_EQ(outcome.exit_status, 0);
    }
}

// An independent model of the listing: split on the default locale's white
// space, each word followed by one blank; the text itself for the line pass.
std::string model_listing(const std::string &input) {
    const std::string text = as_read(input);
    const char *white_space = " \t\n\v\f\r";
    std::string word_line;
    std::size_t start = text.find_first_not_of(white_space);
    while (start != std::string::npos) {
        const std::size_t end = text.find_first_of(white_space, start);
        word_line += text.substr(start, end - start) + " ";
        start = end == std::string::npos ? end : text.find_first_not_of(white_space, end);
    }
    return listing(word_line, text);
}

// Runs of words and white space, with the bytes that text streams treat
// specially, in files from empty to a few hundred kilobytes, so that words,
// white space and CR LF pairs straddle the program's read blocks wherever
// they fall. Each file has its own longest word, from a few characters to
// far more than a block.
std::string random_text(std::mt19937 &random) {
    const std::string white_space = " \t\n\v\f\r";
    const std::size_t longest_words[] = {3, 12, 40, 1000, 300000};
    const std::size_t longest_word =
        longest_words[std::uniform_int_distribution<std::size_t>(0, 4)(random)];
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 400000)(random);
    auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::string text;
    while (text.size() < size) {
        const int kind = between(0, 99);
        if (kind < 45) {
            text.append(std::uniform_int_distribution<std::size_t>(1, longest_word)(random),
                        static_cast<char>(between('!', '~')));
        } else if (kind < 90) {
            for (int length = between(1, 4); length > 0; --length)
                text += white_space[static_cast<std::size_t>(between(0, 5))];
        } else if (kind < 95) {
            text += "\r\n";
        } else if (kind < 98) {
            text += static_cast<char>(between(128, 255));
        } else if (kind < 99) {
            text += '\0';
        } else if (between(0, 20) == 0) {
            text += '\x1a';
        }
    }
    return text;
}

// Indented lines, aligned columns, blank lines and runs of NUL: long runs of
// white space that end anywhere in a vector, so that every pattern of
// dropped bytes comes up, and NUL, which is neither white space nor special
// to the vector compares.
std::string indented_text(std::mt19937 &random) {
    const std::string white_space = " \t\n\v\f\r";
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 200000)(random);
    auto between = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::string text;
    while (text.size() < size) {
        const int kind = between(0, 9);
        if (kind < 4) {
            text.append(static_cast<std::size_t>(between(1, 8)),
                        static_cast<char>(between('!', '~')));
        } else if (kind < 8) {
            for (int length = between(1, 40); length > 0; --length)
                text += white_space[static_cast<std::size_t>(between(0, 5))];
        } else {
            text.append(static_cast<std::size_t>(between(1, 3)), '\0');
        }
    }
    return text;
}

// Where two long outputs part, rather than both of them whole.
std::string first_difference(const std::string &actual, const std::string &expected) {
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    const std::size_t from = at < 20 ? 0 : at - 20;
    return "outputs of " + std::to_string(actual.size()) + " and " +
           std::to_string(expected.size()) + " bytes part at byte " + std::to_string(at) +
           ": got " + testing::PrintToString(actual.substr(from, 40)) + ", expected " +
           testing::PrintToString(expected.substr(from, 40));
}

// Every word-pass kernel that the machine can run, each chosen in turn; a
// kernel that the processor lacks falls back to a narrower one.
TEST_F(Textdump, MatchesAModelOnRandomTextWithEveryKernel) {
    const int rounds = target().windows ? 10 : 60;
    for (const char *kernel : {"portable", "sse2", "ssse3", "avx2"}) {
        Launch with_kernel;
        with_kernel.environment = {std::string("TEXTDUMP_WORD_PASS=") + kernel};
        for (int round = 0; round < 2 * rounds; ++round) {
            SCOPED_TRACE(std::string(kernel) + " kernel, seed " + std::to_string(round));
            std::mt19937 random(static_cast<std::mt19937::result_type>(round));
            const std::string input = round < rounds ? random_text(random) : indented_text(random);
            WorkingDirectory directory;
            directory.write("file-input.txt", input);
            const Outcome outcome = run_textdump(directory, with_kernel);
            const std::string expected = model_listing(input);
            ASSERT_TRUE(outcome.console == expected)
                << first_difference(outcome.console, expected) << "; exit status "
                << outcome.exit_status << ", signal " << outcome.signal << ", standard error "
                << testing::PrintToString(outcome.errors);
            ASSERT_EQ(outcome.exit_status, 0);
        }
    }
}

// Where the listing goes and how it gets there: the line pass is copied by
// the kernel where it can be (splice into a pipe, copy_file_range into a
// file, sendfile otherwise), and by the plain loop where the kernel refuses,
// at the start or part way through. The listing is the same byte for byte.
struct OutputCase {
    const char *name;
    enum { pipe, file, appended_file, null_device, terminal, nonblocking_pipe } output;
    std::string refusal;    // FAULT_KERNEL_COPY, for the cases that need LD_PRELOAD
    std::string first_copy; // the kernel copy that the program asks for first
};

TEST_F(Textdump, ListsTheSameIntoEveryKindOfOutput) {
    const OutputCase cases[] = {
        {"pipe", OutputCase::pipe, "", ""},
        {"regular file", OutputCase::file, "", ""},
        {"file opened for appending", OutputCase::appended_file, "", ""},
        {"null device", OutputCase::null_device, "", ""},
        {"pseudo-terminal", OutputCase::terminal, "", ""},
        {"non-blocking pipe read slowly", OutputCase::nonblocking_pipe, "", ""},
        {"pipe, splice taken", OutputCase::pipe, "none", "splice"},
        {"file, copy_file_range taken", OutputCase::file, "none", "copy_file_range"},
        {"null device, sendfile taken", OutputCase::null_device, "none", "sendfile"},
        {"pipe, splice refused", OutputCase::pipe, "ENOSYS", "splice"},
        {"pipe, splice refused part way", OutputCase::pipe, "EINVAL:3", "splice"},
        {"file, copy_file_range refused", OutputCase::file, "EINVAL", "copy_file_range"},
        {"file, copy_file_range refused part way", OutputCase::file, "ENOSYS:2", "copy_file_range"},
        {"appended file, refused", OutputCase::appended_file, "EINVAL", "copy_file_range"},
        {"non-blocking pipe, splice refused part way", OutputCase::nonblocking_pipe, "EINVAL:5",
         "splice"},
    };
    std::vector<std::string> inputs;
    for (const ListingCase &listing_case : listing_cases())
        inputs.push_back(listing_case.input);
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round)
        inputs.push_back(random_text(random) + random_text(random));
    const std::string earlier = "testo di prima\n";
    for (const OutputCase &output_case : cases) {
        SCOPED_TRACE(output_case.name);
        if (target().windows &&
            (!output_case.refusal.empty() || output_case.output == OutputCase::terminal ||
             output_case.output == OutputCase::nonblocking_pipe))
            continue; // no LD_PRELOAD, and a terminal is a console there
        for (const std::string &input : inputs) {
            SCOPED_TRACE("an input of " + std::to_string(input.size()) + " bytes");
            WorkingDirectory directory, elsewhere;
            directory.write("file-input.txt", input);
            Launch launch;
            if (output_case.output == OutputCase::file)
                directory.write("listing", "");
            if (output_case.output == OutputCase::appended_file)
                directory.write("listing", earlier);
            if (output_case.output == OutputCase::file ||
                output_case.output == OutputCase::appended_file) {
                launch.standard_output = directory.file("listing");
                launch.append = output_case.output == OutputCase::appended_file;
            }
            if (output_case.output == OutputCase::null_device)
                launch.standard_output = "/dev/null";
            launch.on_terminal = output_case.output == OutputCase::terminal;
            launch.nonblocking_output = output_case.output == OutputCase::nonblocking_pipe;
            if (output_case.refusal == "none")
                launch.environment = with_faults(elsewhere.file("log"), {});
            else if (!output_case.refusal.empty())
                launch.environment = with_faults(elsewhere.file("log"),
                                                 {"FAULT_KERNEL_COPY=" + output_case.refusal});
            const Outcome outcome = run_textdump(directory, launch);
            const std::string expected = model_listing(input);
            std::string listed = outcome.console;
            if (output_case.output == OutputCase::file)
                listed = directory.read("listing");
            if (output_case.output == OutputCase::appended_file)
                listed = directory.read("listing").substr(0, earlier.size()) == earlier
                             ? directory.read("listing").substr(earlier.size())
                             : "(the earlier text was lost) " + directory.read("listing");
            if (output_case.output != OutputCase::null_device) {
                EXPECT_TRUE(listed == expected) << first_difference(listed, expected);
            }
            EXPECT_EQ(outcome.exit_status, 0);
            if (!output_case.first_copy.empty()) {
                EXPECT_EQ(elsewhere.read("log"), output_case.first_copy + "\n");
            }
        }
    }
}

TEST_F(Textdump, LeavesTheFileAloneAndIgnoresArguments) {
    WorkingDirectory directory;
    const std::string input = "una riga\nun'altra riga\n";
    directory.write("file-input.txt", input);
    const std::string before = directory.snapshot();
    const Outcome first = run_textdump(directory);
    Launch with_arguments;
    with_arguments.arguments = {"file-output.txt", "--help", "-"};
    const Outcome second = run_textdump(directory, with_arguments);
    EXPECT_EQ(first.console, listing("una riga un'altra riga ", as_read(input)));
    EXPECT_EQ(second.console, first.console);
    EXPECT_EQ(second.exit_status, 0);
    EXPECT_EQ(directory.snapshot(), before);
}

TEST_F(Textdump, ReportsAMissingFileAndPauses) {
    WorkingDirectory directory;
    const Outcome outcome = run_textdump(directory);
    EXPECT_EQ(outcome.console, cannot_open + pause_words());
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(directory.snapshot(), "");
}

// The platform opens a directory for reading but cannot read it; Windows
// does not open it at all.
TEST_F(Textdump, ReportsAFileThatCannotBeRead) {
    WorkingDirectory directory;
    std::filesystem::create_directory(directory.file("file-input.txt"));
    const Outcome outcome = run_textdump(directory);
    if (target().windows)
        EXPECT_EQ(outcome.console, cannot_open + pause_words());
    else
        EXPECT_EQ(outcome.console, listing("", "") + " Impossibile leggere il file ");
    EXPECT_EQ(outcome.exit_status, 1);
}

// Failures after the file has been opened. Where standard output fails, the
// listing ends at once: what the reader got is a prefix of it, and an endless
// input does not keep the program reading. Every run ends by itself within
// its bound, and leaves the working directory as it was.
struct Failure {
    const char *name;
    std::string input;        // the text of file-input.txt, or what a writer feeds into it
    std::string link_to;      // file-input.txt a link to this device instead
    bool named_pipe;          // file-input.txt a named pipe that a writer feeds
    std::string output;       // "/dev/full", or "file-input.txt" appended to; else a pipe
    std::size_t read_at_most; // the reader goes away after these bytes
    std::string console;      // what reaches standard output: all of it, or its first bytes
    std::string errors;
    bool on_windows; // whether the case can be made under Wine
};

TEST_F(Textdump, EndsEveryFailureWithStatusOne) {
    const std::string cannot_read = " Impossibile leggere il file ";
    const std::string two_lines = "uno due\ntre\n";
    const std::string word_pass_only = as_written("Lettura del file parola per parola:\n" + ruler +
                                                  "\nuno due tre \n" + ruler + "\n\n") +
                                       cannot_read;
    std::mt19937 random(11);
    std::string long_input; // without Ctrl-Z, where Windows would stop reading
    while (long_input.size() < 2000000)
        long_input += random_text(random);
    long_input.erase(std::remove(long_input.begin(), long_input.end(), '\x1a'), long_input.end());
    const std::string endless_word =
        as_written("Lettura del file parola per parola:\n" + ruler + "\n") +
        std::string(200000, '\0');
    const std::size_t all = std::string::npos;
    const Failure failures[] = {
        {"a file that cannot be read twice", two_lines, "", true, "", all, word_pass_only, "",
         false},
        {"output appended to the input itself", two_lines, "", false, "file-input.txt", all, "",
         cannot_read, true},
        {"a full device", two_lines, "", false, "/dev/full", all, "", "", true},
        {"a full device and an endless input", "", "/dev/zero", false, "/dev/full", all, "", "",
         true},
        {"a reader that goes away", long_input, "", false, "", 100000, model_listing(long_input),
         "", true},
        {"a reader that goes away from an endless input", "", "/dev/zero", false, "", 100000,
         endless_word, "", true},
    };
    for (const Failure &failure : failures) {
        SCOPED_TRACE(failure.name);
        if (target().windows && !failure.on_windows)
            continue; // a named pipe is not a file that Windows programs open
        WorkingDirectory directory;
        const std::string input_path = directory.file("file-input.txt");
        pid_t writer = -1;
        if (failure.named_pipe) {
            ASSERT_EQ(mkfifo(input_path.c_str(), 0644), 0);
            writer = fork();
            ASSERT_GE(writer, 0);
            if (writer == 0) {
                const int pipe = open(input_path.c_str(), O_WRONLY); // waits for the reader
                _exit(write(pipe, failure.input.data(), failure.input.size()) < 0 ? 1 : 0);
            }
        } else if (!failure.link_to.empty()) {
            std::filesystem::create_symlink(failure.link_to, input_path);
        } else {
            directory.write("file-input.txt", failure.input);
        }
        const std::string before = directory.snapshot();
        Launch launch;
        launch.standard_output = failure.output == "file-input.txt" ? input_path : failure.output;
        launch.append = true;
        launch.read_at_most = failure.read_at_most;
        launch.ignore_broken_pipe = true;
        launch.time_limit = 60;
        // Wine cannot tell which file a standard output inherited from Linux
        // is; the command interpreter's redirection opens it the Windows way.
        const bool redirected = target().windows && failure.output == "file-input.txt";
        if (redirected) {
            launch.standard_output.clear();
            launch.arguments = {"/c", windows_path(target().textdump) + " >> file-input.txt"};
        }
        const Outcome outcome =
            redirected ? run("cmd", directory, launch) : run_textdump(directory, launch);
        if (writer > 0) {
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
        }
        EXPECT_EQ(outcome.signal, 0) << "the program did not end by itself";
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_TRUE(outcome.console == failure.console.substr(0, failure.read_at_most))
            << first_difference(outcome.console, failure.console.substr(0, failure.read_at_most));
        EXPECT_EQ(outcome.errors, failure.errors);
        EXPECT_EQ(directory.snapshot(), before);
    }
}

} // namespace
