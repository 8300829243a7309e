#include <filesystem>
#include <optional>
#include <random>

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

TEST_F(Textdump, ListsEveryKindOfText) {
    const std::string long_line(150, 'x');
    const std::string long_word = std::string(40, 'p') + std::string(300000, 'q');
    const ListingCase cases[] = {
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
    for (const ListingCase &listing_case : cases) {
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

TEST_F(Textdump, MatchesAModelOnRandomText) {
    const int rounds = target().windows ? 10 : 60;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("seed " + std::to_string(round));
        std::mt19937 random(static_cast<std::mt19937::result_type>(round));
        const std::string input = random_text(random);
        const Outcome outcome = list(input);
        const std::string expected = model_listing(input);
        ASSERT_TRUE(outcome.console == expected) << first_difference(outcome.console, expected);
        ASSERT_EQ(outcome.exit_status, 0);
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

TEST_F(Textdump, FailsWhenStandardOutputCannotBeWritten) {
    WorkingDirectory directory;
    directory.write("file-input.txt", "uno due\ntre\n");
    Launch to_full_device;
    to_full_device.standard_output = "/dev/full";
    EXPECT_EQ(run_textdump(directory, to_full_device).exit_status, 1);
    WorkingDirectory empty;
    EXPECT_EQ(run_textdump(empty, to_full_device).exit_status, 1);
}

} // namespace
