#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <utility>

#include "harness.h"
#include "text_reader.h"
#include "utf16_model.h"

// textdump end to end: a table of texts and one of UTF-16 files, random texts
// against an independent model, the same listing into every kind of output
// and through every way of copying it, and every failure after the opening,
// each of which ends the run by itself with status 1.

namespace {

class Textdump : public EndToEnd {};
// The cases whose files, devices and redirections are the host's: run from
// Linux against the Windows programs under Wine too.
class TextdumpOnTheHost : public EndToEnd {};

const std::string ruler(65, '-');
const std::string word_heading = "Lettura del file parola per parola:";
const std::string line_heading = "Lettura del file riga per riga:";
const std::string cannot_read = " Impossibile leggere il file ";
const std::string cannot_write = " Impossibile scrivere l'elenco ";

// What comes before and after each pass's bytes.
std::string pass_opening(const std::string &heading) {
    return as_written(heading + "\n" + ruler + "\n");
}
std::string pass_closing() { return as_written("\n" + ruler + "\n\n"); }

// The whole console output of a complete listing.
std::string listing(const std::string &word_line, const std::string &text) {
    return pass_opening(word_heading) + as_written(word_line) + pass_closing() +
           pass_opening(line_heading) + as_written(text) + pass_closing();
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
    const std::string two_lines_listed =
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
                   "\n");
    EXPECT_SAME_BYTES(outcome.console, two_lines_listed);
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_SAME_BYTES(outcome.errors, "");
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
        {"one byte, a letter", "a", "a "},
        {"one byte, a blank", " ", ""},
        {"one byte, a line feed", "\n", ""},
        {"one byte, NUL", std::string(1, '\0'), std::string("\0 ", 2)},
        {"one byte, FF (half of a UTF-16 mark)", "\xff", "\xff "},
        {"one byte, FE (half of a UTF-16 mark)", "\xfe", "\xfe "},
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
    check_each_row(listing_cases(), [](const ListingCase &listing_case) {
        const std::string word_line = target().windows && listing_case.windows_word_line
                                          ? *listing_case.windows_word_line
                                          : listing_case.word_line;
        const Outcome outcome = list(listing_case.input);
        EXPECT_SAME_BYTES(outcome.console, listing(word_line, as_read(listing_case.input)));
        EXPECT_EQ(outcome.exit_status, 0);
    });
}

// An independent model of the listing of a text of any size, given a piece
// at a time and listed a piece at a time: split on the default locale's
// white space, each word followed by one blank; the text itself for the line
// pass.
class ListingModel {
  public:
    // `text_piece(k)` is the k-th piece of the text, empty after the last.
    explicit ListingModel(std::function<std::string(std::size_t)> text_piece)
        : text_piece_(std::move(text_piece)) {}

    // The next piece of the listing, or nothing once it is whole.
    std::optional<std::string> next() {
        switch (stage_) {
        case Stage::opening:
            stage_ = Stage::words;
            return pass_opening(word_heading);
        case Stage::words:
            if (const std::string piece = text_piece_(piece_++); !piece.empty())
                return as_written(words_of(piece));
            stage_ = Stage::lines;
            piece_ = 0;
            return as_written(in_word_ ? " " : "") + pass_closing() + pass_opening(line_heading);
        case Stage::lines:
            if (const std::string piece = text_piece_(piece_++); !piece.empty())
                return as_written(piece);
            stage_ = Stage::done;
            return pass_closing();
        case Stage::done:
            break;
        }
        return std::nullopt;
    }

  private:
    static bool is_white(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    std::string words_of(const std::string &piece) {
        std::string words;
        for (auto at = piece.begin(); at != piece.end();) {
            const auto white = std::find_if(at, piece.end(), is_white);
            words.append(at, white);
            in_word_ = in_word_ || white != at;
            if (white == piece.end())
                break;
            if (std::exchange(in_word_, false))
                words += ' ';
            at = std::find_if_not(white, piece.end(), is_white);
        }
        return words;
    }

    enum class Stage { opening, words, lines, done };
    std::function<std::string(std::size_t)> text_piece_;
    Stage stage_ = Stage::opening;
    std::size_t piece_ = 0;
    bool in_word_ = false; // the last byte of the word pass so far is a word's
};

std::string text_listing(const std::string &text) {
    ListingModel model([&text](std::size_t k) { return k == 0 ? text : ""; });
    std::string whole;
    while (const std::optional<std::string> piece = model.next())
        whole += *piece;
    return whole;
}

// The word pass of a text's listing: all of it but its line pass.
std::string word_pass_of(const std::string &text) {
    const std::string whole = text_listing(text);
    const std::string line_pass = pass_opening(line_heading) + as_written(text) + pass_closing();
    return whole.substr(0, whole.size() - line_pass.size());
}

// The listing of a run whose passes read different texts, as a read failed
// in one of them: the word pass of what it read, the line pass of what that
// one read, then the report of the failure.
std::string listing_after_failed_read(const std::string &word_text, const std::string &line_text) {
    return word_pass_of(word_text) + pass_opening(line_heading) + as_written(line_text) +
           pass_closing() + cannot_read;
}

bool has_utf16_mark(const std::string &input) {
    return input.rfind("\xff\xfe", 0) == 0 || input.rfind("\xfe\xff", 0) == 0;
}

// The model's reading of a file: one that begins with a UTF-16 byte-order
// mark is the UTF-8 of its characters; any other file is its bytes.
std::string decoded(const std::string &input) {
    if (!has_utf16_mark(input))
        return input;
    const ByteOrder order = input[0] == '\xff' ? ByteOrder::little_endian : ByteOrder::big_endian;
    return utf8(utf16_characters(input.substr(2), order));
}

// The whole listing of a file: its text as the model reads it, then as a
// text stream reads it.
std::string model_listing(const std::string &input) {
    return text_listing(as_read(decoded(input)));
}

// The word pass of a file's listing, and so all that a file that cannot be
// read twice lists.
std::string word_pass_listing(const std::string &input) {
    return word_pass_of(as_read(decoded(input)));
}

// What Windows PowerShell's redirection writes: CR LF lines.
const std::u32string italian_sample =
    U"Nel mezzo del pomeriggio la biblioteca era quasi vuota.\r\n"
    U"Fuori la città taceva più del solito, e nessuno sapeva "
    U"perché.\r\n\r\n"
    U"Qualcuno aveva scritto a margine:\t\"ricordati del caffè\".\r\n";

// A number from low to high, each as likely.
int between(std::mt19937 &random, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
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
    std::string text;
    while (text.size() < size) {
        const int kind = between(random, 0, 99);
        if (kind < 45) {
            text.append(std::uniform_int_distribution<std::size_t>(1, longest_word)(random),
                        static_cast<char>(between(random, '!', '~')));
        } else if (kind < 90) {
            for (int length = between(random, 1, 4); length > 0; --length)
                text += white_space[static_cast<std::size_t>(between(random, 0, 5))];
        } else if (kind < 95) {
            text += "\r\n";
        } else if (kind < 98) {
            text += static_cast<char>(between(random, 128, 255));
        } else if (kind < 99) {
            text += '\0';
        } else if (between(random, 0, 20) == 0) {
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
    std::string text;
    while (text.size() < size) {
        const int kind = between(random, 0, 9);
        if (kind < 4) {
            text.append(static_cast<std::size_t>(between(random, 1, 8)),
                        static_cast<char>(between(random, '!', '~')));
        } else if (kind < 8) {
            for (int length = between(random, 1, 40); length > 0; --length)
                text += white_space[static_cast<std::size_t>(between(random, 0, 5))];
        } else {
            text.append(static_cast<std::size_t>(between(random, 1, 3)), '\0');
        }
    }
    return text;
}

// UTF-16 files as Notepad and Windows PowerShell save them, the units that
// text mode would take for controls, and every unit that is not text. The
// file's units are read after the mark into the back half of a block, which
// decodes into the front: a block holds a quarter of the block size in
// units, and the cases put a pair, and a CR, across the first boundary.
struct Utf16Case {
    std::string name;
    std::string input;
    std::string text; // what the file holds, in UTF-8
};

std::vector<Utf16Case> utf16_cases() {
    const std::string replacement = "\xef\xbf\xbd";
    const char32_t high = 0xD83D, low = 0xDE00; // U+1F600
    const std::u32string controls = U"\u011A \u0A0Dx\u0D0A \u011A\u0A0D\u0D0A\n";
    const std::u32string ctrl_z = U"uno\x1A"
                                  U"due\n";
    constexpr std::size_t units_per_block = text_block_size / 4;
    std::vector<Utf16Case> cases;
    for (const ByteOrder order : {ByteOrder::little_endian, ByteOrder::big_endian}) {
        const std::string in =
            order == ByteOrder::little_endian ? ", little-endian" : ", big-endian";
        cases.push_back({"the Italian sample, CR LF lines" + in, utf16(italian_sample, order),
                         utf8(italian_sample)});
        cases.push_back({"the mark alone" + in, utf16(U"", order), ""});
        cases.push_back({"characters whose bytes look like controls" + in, utf16(controls, order),
                         utf8(controls)});
        cases.push_back(
            {"lone surrogates" + in,
             utf16({U'a', high, U'b', U' ', low, U'c', U' ', high, high, low}, order),
             "a" + replacement + "b " + replacement + "c " + replacement + "\xf0\x9f\x98\x80"});
        cases.push_back(
            {"a high surrogate at the end" + in, utf16({U'a', high}, order), "a" + replacement});
        cases.push_back({"a final odd byte" + in, utf16(U"ab", order) + "c", "ab" + replacement});
        cases.push_back({"a high surrogate and an odd byte at the end" + in,
                         utf16({U'a', high}, order) + "\x3d", "a" + replacement + replacement});
        cases.push_back({"U+001A in the text" + in, utf16(ctrl_z, order), utf8(ctrl_z)});
        for (const std::size_t before :
             {units_per_block - 2, units_per_block - 1, units_per_block}) {
            const std::u32string cut = std::u32string(before, U'x') + U"\U0001F600 fine\n";
            cases.push_back({"a pair after " + std::to_string(before) + " units" + in,
                             utf16(cut, order), utf8(cut)});
        }
        for (const std::u32string after : {U"\r\nfine\r\n", U"\rfine\r"}) {
            const std::u32string cut = std::u32string(units_per_block - 1, U'x') + after;
            cases.push_back(
                {"CR as the first block's last unit" + in, utf16(cut, order), utf8(cut)});
        }
        const std::string unmarked = utf16(U"uno due\r\n", order, false);
        cases.push_back({"UTF-16 without a mark" + in, unmarked, unmarked});
    }
    cases.push_back({"1252 text that begins with \xc3\xbf", "\xff\xe8 caff\xe8\xfe\xff",
                     "\xff\xe8 caff\xe8\xfe\xff"});
    return cases;
}

TEST_F(Textdump, ListsAUtf16FileAsTheTextItHolds) {
    check_each_row(utf16_cases(), [](const Utf16Case &utf16_case) {
        const Outcome outcome = list(utf16_case.input);
        EXPECT_SAME_BYTES(outcome.console, text_listing(as_read(utf16_case.text)));
        EXPECT_EQ(outcome.exit_status, 0);
    });
}

// Any characters in UTF-16, in either byte order, from none to a few hundred
// kilobytes, so that pairs, CR LF and runs of white space straddle the read
// blocks: words of characters from every plane and of those whose bytes look
// like controls, runs of white space, lone surrogates, NUL, U+001A now and
// then, and sometimes a final odd byte.
std::string random_utf16_text(std::mt19937 &random) {
    auto between = [&random](char32_t low, char32_t high) {
        // Drawn as a plain unsigned type, which every standard library takes.
        return static_cast<char32_t>(
            std::uniform_int_distribution<std::uint_least32_t>(low, high)(random));
    };
    const std::u32string white_space = U" \t\n\v\f\r";
    const std::u32string look_like_controls = U"\u011A\u0A0D\u0D0A\u0D00\u1A00\u00A0\u0085\u3000";
    const std::size_t size = between(0, 200000);
    std::u32string text;
    while (text.size() < size) {
        const char32_t kind = between(0, 99);
        if (kind < 50) {
            for (char32_t length = between(1, 12); length > 0; --length) {
                const char32_t plane = between(0, 9);
                if (plane < 4)
                    text += between('!', '~');
                else if (plane < 6)
                    text += between(0xA0, 0xD7FF);
                else if (plane < 7)
                    text += between(0xE000, 0xFFFF);
                else if (plane < 9)
                    text += between(0x10000, 0x10FFFF);
                else
                    text += look_like_controls[between(0, 7)];
            }
        } else if (kind < 88) {
            for (char32_t length = between(1, 4); length > 0; --length)
                text += white_space[between(0, 5)];
        } else if (kind < 94) {
            text += U"\r\n";
        } else if (kind < 97) {
            text += between(0xD800, 0xDFFF);
        } else if (kind < 99) {
            text += U'\0';
        } else if (between(0, 20) == 0) {
            text += 0x1A;
        }
    }
    std::string bytes =
        utf16(text, between(0, 1) == 0 ? ByteOrder::little_endian : ByteOrder::big_endian);
    if (between(0, 4) == 0)
        bytes += static_cast<char>(between(0, 255));
    return bytes;
}

// Random texts of every kind against the model, each from a few seeds: the
// listing of any text is the same, wherever its words, white space, CR LF
// pairs and UTF-16 pairs fall in the program's read blocks.
struct Generator {
    const char *name;
    std::string (*text)(std::mt19937 &random);
    int seeds;
    int seeds_on_windows; // fewer where each run costs more
};

TEST_F(Textdump, MatchesTheModelOnRandomText) {
    const Generator generators[] = {
        {"random text", random_text, 60, 10},
        {"indented text", indented_text, 60, 10},
        {"random UTF-16 text", random_utf16_text, 20, 4},
    };
    for (const Generator &generator : generators) {
        const int seeds = target().windows ? generator.seeds_on_windows : generator.seeds;
        for (int seed = 0; seed < seeds; ++seed) {
            std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
            const std::string input = generator.text(random);
            SCOPED_TRACE(std::string(generator.name) + ", seed " + std::to_string(seed) +
                         ": a file of " + std::to_string(input.size()) + " bytes");
            WorkingDirectory directory;
            directory.write("file-input.txt", input);
            const Outcome outcome = run_textdump(directory);
            // The first case that fails ends the test: its seed gives it again.
            ASSERT_SAME_BYTES(outcome.console, model_listing(input))
                << "\nexit status " << outcome.exit_status << ", signal " << outcome.signal;
            ASSERT_SAME_BYTES(outcome.errors, "");
            ASSERT_EQ(outcome.exit_status, 0);
        }
    }
}

// Texts of every kind for the outputs to take: the listing table's, random
// text across many read blocks, and UTF-16 files.
std::vector<std::string> output_inputs() {
    std::vector<std::string> inputs;
    for (const ListingCase &listing_case : listing_cases())
        inputs.push_back(listing_case.input);
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round)
        inputs.push_back(random_text(random) + random_text(random));
    inputs.push_back(utf16(italian_sample, ByteOrder::little_endian));
    inputs.push_back(utf16(italian_sample, ByteOrder::big_endian));
    inputs.push_back(random_utf16_text(random));
    return inputs;
}

// What an output of this kind needs that the Windows programs may lack.
std::optional<Need> need_of(Output output) {
    switch (output) {
    case Output::terminal:
        return Need::pseudo_terminal;
    case Output::nonblocking_pipe:
        return Need::nonblocking_pipe;
    case Output::socket:
        return Need::socket;
    default:
        return std::nullopt;
    }
}

struct Listed {
    Outcome outcome;
    std::string listing; // what reached the output, past what a file held before
};

// textdump's listing of this input into this kind of output; a file
// appended to holds a text of its own first, which must stay.
Listed list_into(Output output, const std::string &input,
                 const std::vector<std::string> &environment = {}) {
    const std::string earlier = "testo di prima\n";
    WorkingDirectory directory;
    directory.write("file-input.txt", input);
    Launch launch;
    launch.output = output;
    launch.environment = environment;
    if (output == Output::file || output == Output::appended_file) {
        directory.write("listing", output == Output::appended_file ? earlier : "");
        launch.output_file = directory.file("listing");
    }
    Listed listed{run_textdump(directory, launch), ""};
    listed.listing = listed.outcome.console;
    if (output == Output::file)
        listed.listing = directory.read("listing");
    if (output == Output::appended_file) {
        const std::string file = directory.read("listing");
        listed.listing = file.substr(0, earlier.size()) == earlier
                             ? file.substr(earlier.size())
                             : "(the earlier text was lost) " + file;
    }
    return listed;
}

// Each input listed into this kind of output as the model lists it, as far
// as the first that is not: one failure a kind of output.
void expect_listed_into(Output output, const std::vector<std::string> &inputs) {
    for (const std::string &input : inputs) {
        SCOPED_TRACE("an input of " + std::to_string(input.size()) + " bytes");
        const Listed listed = list_into(output, input);
        if (output != Output::null_device) {
            ASSERT_SAME_BYTES(listed.listing, model_listing(input));
        }
        ASSERT_EQ(listed.outcome.exit_status, 0);
    }
}

// The same listing, byte for byte, into every kind of output.
TEST_F(Textdump, ListsTheSameIntoEveryKindOfOutput) {
    const struct {
        const char *name;
        Output output;
    } outputs[] = {
        {"pipe", Output::pipe},
        {"regular file", Output::file},
        {"file opened for appending", Output::appended_file},
        {"null device", Output::null_device},
        {"pseudo-terminal", Output::terminal},
        {"non-blocking pipe read slowly", Output::nonblocking_pipe},
        {"socket", Output::socket},
    };
    const std::vector<std::string> inputs = output_inputs();
    check_each_row(outputs, [&inputs](const auto &output) {
        if (!skipped(output.name, need_of(output.output)))
            expect_listed_into(output.output, inputs);
    });
}

// The line pass is copied by the kernel where it can be (splice into a pipe,
// copy_file_range into a file, sendfile otherwise, and into a file where
// copy_file_range will not), and by the plain loop where the kernel refuses,
// at the start or part way through, or reports the end too early: the
// listing stays the same byte for byte, and the log of the fault-injection
// library shows which copies were asked for. Where the kernel's copy fails
// as a failed output would, the listing stops there, as at any failed write.
struct KernelCopyCase {
    const char *name;
    Output output;
    std::string refusal;       // FAULT_KERNEL_COPY, or "none" for no refusal
    std::string kernel_copies; // the kinds of kernel copy asked for, in order, a line each
    bool output_fails = false; // the fault is the output's
};

// Each input through this case's copies as the model lists it, as far as
// the first that is not: one failure a case.
void expect_copied(const KernelCopyCase &copy_case, const std::vector<std::string> &inputs) {
    for (const std::string &input : inputs) {
        SCOPED_TRACE("an input of " + std::to_string(input.size()) + " bytes");
        WorkingDirectory elsewhere;
        std::vector<std::string> faults;
        if (copy_case.refusal != "none")
            faults.push_back("FAULT_KERNEL_COPY=" + copy_case.refusal);
        const Listed listed =
            list_into(copy_case.output, input, with_faults(elsewhere.file("log"), faults));
        std::string expected = model_listing(input);
        // A failed output ends the listing after the pages copied before it.
        const std::size_t page = 4096; // what the fault-injection library copies a call
        const std::size_t colon = copy_case.refusal.find(':');
        const std::size_t pages =
            colon == std::string::npos ? 0 : std::stoul(copy_case.refusal.substr(colon + 1));
        const bool output_failed =
            copy_case.output_fails && !has_utf16_mark(input) && input.size() >= pages * page;
        if (output_failed) {
            const std::string line_pass = pass_opening(line_heading);
            expected.resize(expected.find(line_pass) + line_pass.size() + pages * page);
        }
        if (copy_case.output != Output::null_device) {
            ASSERT_SAME_BYTES(listed.listing, expected);
        }
        ASSERT_EQ(listed.outcome.exit_status, output_failed ? 1 : 0);
        ASSERT_SAME_BYTES(listed.outcome.errors, output_failed ? cannot_write : "");
        // A fault part way through comes only after the pages copied before it;
        // the line pass of a UTF-16 file is decoded, never the kernel's copy.
        const bool fault_reached =
            copy_case.refusal.find(':') == std::string::npos || input.size() > 64 * 1024;
        if (fault_reached || has_utf16_mark(input)) {
            const std::string log =
                std::filesystem::exists(elsewhere.file_path("log")) ? elsewhere.read("log") : "";
            ASSERT_SAME_BYTES(log, has_utf16_mark(input) ? "" : copy_case.kernel_copies);
        }
    }
}

TEST_F(Textdump, TakesThePlainCopyWhereTheKernelRefusesItsCopy) {
    if (const std::string why = unavailable(Need::ld_preload); !why.empty())
        GTEST_SKIP() << why;
    const KernelCopyCase cases[] = {
        {"pipe, splice taken", Output::pipe, "none", "splice\n"},
        {"file, copy_file_range taken", Output::file, "none", "copy_file_range\n"},
        {"null device, sendfile taken", Output::null_device, "none", "sendfile\n"},
        {"socket, sendfile taken", Output::socket, "none", "sendfile\n"},
        {"pipe, splice refused", Output::pipe, "ENOSYS", "splice\n"},
        {"pipe, splice refused part way", Output::pipe, "EINVAL:3", "splice\n"},
        {"file, copy_file_range and sendfile refused", Output::file, "EINVAL",
         "copy_file_range\nsendfile\n"},
        {"file, copy_file_range and sendfile refused part way", Output::file, "ENOSYS:2",
         "copy_file_range\nsendfile\n"},
        {"file on another file system, sendfile instead", Output::file, "EXDEV@copy_file_range",
         "copy_file_range\nsendfile\n"},
        {"file, copy_file_range unsupported part way, sendfile instead", Output::file,
         "EOPNOTSUPP:2@copy_file_range", "copy_file_range\nsendfile\n"},
        {"file, copy_file_range absent, sendfile instead", Output::file, "ENOSYS@copy_file_range",
         "copy_file_range\nsendfile\n"},
        {"appended file, refused", Output::appended_file, "EINVAL", "copy_file_range\nsendfile\n"},
        {"non-blocking pipe, splice refused part way", Output::nonblocking_pipe, "EINVAL:5",
         "splice\n"},
        {"pipe, splice ends at once", Output::pipe, "END", "splice\n"},
        {"file, copy_file_range ends at once", Output::file, "END", "copy_file_range\n"},
        {"file, copy_file_range ends part way", Output::file, "END:2", "copy_file_range\n"},
        {"socket, sendfile ends at once", Output::socket, "END", "sendfile\n"},
        {"null device, sendfile ends at once", Output::null_device, "END", "sendfile\n"},
        {"pipe, splice fails as the reader goes away", Output::pipe, "EPIPE", "splice\n", true},
        {"file, copy_file_range fails part way on a full disk", Output::file, "ENOSPC:3",
         "copy_file_range\n", true},
    };
    const std::vector<std::string> inputs = output_inputs();
    check_each_row(
        cases, [&inputs](const KernelCopyCase &copy_case) { expect_copied(copy_case, inputs); });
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
    EXPECT_SAME_BYTES(first.console, listing("una riga un'altra riga ", as_read(input)));
    EXPECT_SAME_BYTES(second.console, first.console);
    EXPECT_EQ(second.exit_status, 0);
    EXPECT_SAME_BYTES(directory.snapshot(), before);
}

// The output pipe is widened for the run where the system allows, and never
// narrowed: a pipe that its maker made wider than the program makes one
// stays as wide, for every writer on it.
TEST_F(Textdump, WidensTheOutputPipeButNeverNarrowsIt) {
    if (const std::string why = unavailable(Need::pipe_size); !why.empty())
        GTEST_SKIP() << why;
    const std::string input = "uno due\ntre\n";
    auto list_into_pipe_of = [&input](int size) {
        WorkingDirectory directory;
        directory.write("file-input.txt", input);
        Launch launch;
        launch.pipe_size = size;
        const Outcome outcome = run_textdump(directory, launch);
        EXPECT_SAME_BYTES(outcome.console, listing("uno due tre ", input));
        EXPECT_GE(outcome.pipe_size, outcome.pipe_size_before) << "the pipe was narrowed";
        return outcome;
    };
    // A size of one byte makes the pipe as narrow as it can be: one page.
    const Outcome narrow = list_into_pipe_of(1);
    if (!pipe_can_be_widened_from(narrow.pipe_size_before)) {
        EXPECT_EQ(narrow.pipe_size, narrow.pipe_size_before);
        GTEST_SKIP() << "the system widens no pipe of " << narrow.pipe_size_before << " bytes";
    }
    EXPECT_GT(narrow.pipe_size, narrow.pipe_size_before) << "a pipe of one page was not widened";
    if (!pipe_can_be_widened_from(narrow.pipe_size))
        GTEST_SKIP() << "the system widens no pipe of " << narrow.pipe_size << " bytes";
    const Outcome wide = list_into_pipe_of(2 * narrow.pipe_size);
    EXPECT_EQ(wide.pipe_size, wide.pipe_size_before) << "a pipe wider than the program makes one";
}

// A sparse file over 4 GiB, listed byte for byte against the model as the
// output comes, neither held whole: a test for a 32-bit build, whose file
// offsets are 64-bit by its settings alone. Its 10 GiB of output take a
// while, so the test program runs it only when asked, as the 32-bit Linux
// and Windows builds' tests ask.
TEST_F(Textdump, DISABLED_ListsAFileOverFourGibibytes) {
    const std::string head = "inizio del file\n", tail = "fine\n";
    const std::string zeros(1 << 20, '\0');
    constexpr std::size_t zero_pieces = 5 * 1024; // 5 GiB
    WorkingDirectory directory;
    directory.write("file-input.txt", head);
    std::filesystem::resize_file(directory.file_path("file-input.txt"),
                                 head.size() + std::uintmax_t{zero_pieces} * zeros.size());
    std::ofstream(directory.file_path("file-input.txt"), std::ios::binary | std::ios::app) << tail;
    ListingModel model([&](std::size_t k) {
        return k == 0 ? head : k <= zero_pieces ? zeros : k == zero_pieces + 1 ? tail : "";
    });
    ByteComparison comparison([&model] { return model.next(); });
    Launch launch;
    launch.take_output = [&comparison](const char *bytes, std::size_t count) {
        comparison.take_actual(bytes, count);
    };
    const Outcome outcome = run_textdump(directory, launch);
    if (const testing::AssertionResult same = comparison.result("the listing", "the model's");
        !same)
        ADD_FAILURE() << same.message();
    EXPECT_SAME_BYTES(outcome.errors, "");
    EXPECT_EQ(outcome.exit_status, 0);
}

// Started without standard input or output, as `textdump <&- >&-` starts it,
// the program opens its file on a descriptor of its own: standard output
// not open is a failed output, reported on standard error.
TEST_F(Textdump, TakesAClosedStandardOutputForAFailedOne) {
    if (const std::string why = unavailable(Need::no_standard_handles); !why.empty())
        GTEST_SKIP() << why;
    const std::string input = "uno due\ntre\n";
    const struct {
        const char *name;
        bool input_closed, output_closed;
        std::string console;
        std::string errors;
        int exit_status;
    } starts[] = {
        {"standard input closed", true, false, listing("uno due tre ", input), "", 0},
        {"standard output closed", false, true, "", cannot_write, 1},
        {"standard input and output closed", true, true, "", cannot_write, 1},
    };
    check_each_row(starts, [&input](const auto &start) {
        WorkingDirectory directory, elsewhere;
        directory.write("file-input.txt", input);
        elsewhere.write("log", "");
        const std::string before = directory.snapshot();
        Launch launch;
        launch.input_closed = start.input_closed;
        if (start.output_closed)
            launch.output = Output::closed;
        launch.environment = with_faults(elsewhere.file("log"), {});
        const Outcome outcome = run_textdump(directory, launch);
        EXPECT_SAME_BYTES(outcome.console, start.console);
        EXPECT_SAME_BYTES(outcome.errors, start.errors);
        EXPECT_EQ(outcome.exit_status, start.exit_status);
        EXPECT_EQ(elsewhere.read("log").find("standard descriptor"), std::string::npos)
            << elsewhere.read("log");
        EXPECT_SAME_BYTES(directory.snapshot(), before);
    });
}

TEST_F(Textdump, ReportsAMissingFileAndPauses) {
    WorkingDirectory directory;
    const Outcome outcome = run_textdump(directory);
    EXPECT_SAME_BYTES(outcome.console, cannot_open + pause_words());
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_SAME_BYTES(directory.snapshot(), "");
}

// Where standard output cannot take the report, standard error has it, as
// it has every other report; not where that is standard output's own file.
TEST_F(TextdumpOnTheHost, ReportsAMissingFileWhereStandardOutputCannotTakeIt) {
    const struct {
        const char *name;
        Output output; // closed, or appended to a full device
        bool errors_to_output;
        Need need;
        std::string errors;
    } outputs[] = {
        {"standard output closed", Output::closed, false, Need::no_standard_handles, cannot_open},
        {"standard output a full device", Output::appended_file, false, Need::unix_device,
         cannot_open},
        {"standard output and error a full device", Output::appended_file, true, Need::unix_device,
         ""},
    };
    check_each_row(outputs, [](const auto &output) {
        if (skipped(output.name, output.need))
            return;
        WorkingDirectory directory;
        Launch launch;
        launch.output = output.output;
        launch.output_file = "/dev/full";
        launch.errors_to_output = output.errors_to_output;
        launch.time_limit = 60;
        const Outcome outcome = run_textdump(directory, launch);
        EXPECT_EQ(outcome.signal, 0) << "the program was ended by a signal";
        EXPECT_SAME_BYTES(outcome.console, "");
        EXPECT_SAME_BYTES(outcome.errors, output.errors);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_SAME_BYTES(directory.snapshot(), "");
    });
}

// The platform opens a directory for reading but cannot read it; Windows
// does not open it at all.
TEST_F(Textdump, ReportsAFileThatCannotBeRead) {
    WorkingDirectory directory;
    std::filesystem::create_directory(directory.file_path("file-input.txt"));
    const Outcome outcome = run_textdump(directory);
    if (target().windows)
        EXPECT_SAME_BYTES(outcome.console, cannot_open + pause_words());
    else
        EXPECT_SAME_BYTES(outcome.console, listing("", "") + cannot_read);
    EXPECT_EQ(outcome.exit_status, 1);
}

// A read that fails part way, as on a failing device: the pass that it
// falls in ends there, with what it had read, the next starts afresh after
// the rewind, and the failure is reported at the listing's end. Each row's
// read is the Nth call of fread on the file's stream, counted from the
// mark's, and the fault library's log shows where it fell: the byte it was
// to start at, and whether the line pass had asked the kernel for a copy.
struct FailedReadCase {
    const char *name;
    std::string input;
    std::vector<std::string> faults;
    std::size_t words_read; // the bytes of the file that the word pass read first
    std::size_t lines_read; // and the line pass, from the file's start
    std::string log;
};

TEST_F(Textdump, GoesOnAfterAReadThatFailsPartWay) {
    if (const std::string why = unavailable(Need::ld_preload); !why.empty())
        GTEST_SKIP() << why;
    std::string text;
    for (int line = 0; text.size() < 400000; ++line)
        text += "riga " + std::to_string(line) + " di prova\n";
    // A UTF-16 file's reads take half a block of units: the first ends
    // between the two halves of a pair.
    constexpr std::size_t units_read = text_block_size / 4;
    std::u32string lines;
    while (lines.size() < units_read + 20000)
        lines += U"uno due tre\r\n";
    const std::u32string characters =
        lines.substr(0, units_read - 1) + U"\U0001F600" + lines.substr(units_read - 1);
    constexpr std::size_t whole = std::string::npos;
    constexpr std::size_t page = 4096; // what the fault library's kernel copy takes a call
    constexpr std::size_t block = text_block_size, utf16_read = 2 + text_block_size / 2;
    const auto failing = [](int read) { return "FAULT_READ_ERROR=" + std::to_string(read); };
    const auto failed_at = [](int read, std::size_t byte) {
        return "read " + std::to_string(read) + " fails at byte " + std::to_string(byte) + "\n";
    };
    const FailedReadCase cases[] = {
        {"in the word pass of a file of bytes",
         text,
         {failing(3)},
         block,
         whole,
         failed_at(3, block) + "splice\n"},
        {"in the line pass's plain copy, the kernel's copy refused",
         text,
         {"FAULT_KERNEL_COPY=ENOSYS", failing(6)},
         whole,
         block,
         "splice\n" + failed_at(6, block)},
        {"in the line pass's plain copy, after the kernel's copy of two pages",
         text,
         {"FAULT_KERNEL_COPY=EINVAL:2", failing(6)},
         whole,
         2 * page + block,
         "splice\n" + failed_at(6, 2 * page + block)},
        {"at the end of the kernel's copy, which the plain copy confirms",
         text,
         {failing(5)},
         whole,
         whole,
         "splice\n" + failed_at(5, text.size())},
        {"in the word pass of a UTF-16 file, between the halves of a pair",
         utf16(characters, ByteOrder::little_endian),
         {failing(3)},
         utf16_read,
         whole,
         failed_at(3, utf16_read)},
        {"in the line pass of a UTF-16 file, between the halves of a pair",
         utf16(characters, ByteOrder::big_endian),
         {failing(5)},
         whole,
         utf16_read,
         failed_at(5, utf16_read)},
    };
    check_each_row(cases, [](const FailedReadCase &failed_read) {
        WorkingDirectory directory, elsewhere;
        directory.write("file-input.txt", failed_read.input);
        const std::string before = directory.snapshot();
        Launch launch;
        launch.environment = with_faults(elsewhere.file("log"), failed_read.faults);
        const Outcome outcome = run_textdump(directory, launch);
        const std::string listing_as_read =
            listing_after_failed_read(decoded(failed_read.input.substr(0, failed_read.words_read)),
                                      decoded(failed_read.input.substr(0, failed_read.lines_read)));
        EXPECT_SAME_BYTES(outcome.console, listing_as_read);
        EXPECT_SAME_BYTES(outcome.errors, "");
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_SAME_BYTES(elsewhere.read("log"), failed_read.log);
        EXPECT_SAME_BYTES(directory.snapshot(), before);
    });
}

// Failures after the file has been opened. Where standard output fails, the
// listing ends at once: what the reader got is a prefix of it, and an endless
// input does not keep the program reading. Every run ends by itself within
// its bound, and leaves the working directory as it was.
struct Failure {
    std::string name;
    std::string input;       // the text of file-input.txt, or what a writer feeds into it
    std::string link_to;     // file-input.txt a link to this device instead
    bool named_pipe = false; // file-input.txt a named pipe that a writer feeds
    std::string output;      // "/dev/full", or "file-input.txt" appended to; else a pipe
    // Standard output a file elsewhere, that may grow to this many bytes.
    std::size_t file_size_limit = std::string::npos;
    bool errors_too = false; // standard error where standard output goes (2>&1)
    std::size_t read_at_most = std::string::npos; // the reader goes away after these bytes
    std::string fault;   // injected into the program by the fault-injection library
    std::string console; // what reaches standard output: all of it, or its first bytes
    std::string errors;

    explicit Failure(std::string case_name) : name(std::move(case_name)) {}
    Failure &reading(std::string bytes) {
        input = std::move(bytes);
        return *this;
    }
    Failure &reading_a_named_pipe_of(std::string bytes) {
        named_pipe = true;
        return reading(std::move(bytes));
    }
    Failure &reading_a_link_to(std::string device) {
        link_to = std::move(device);
        return *this;
    }
    Failure &appending_to(std::string path) {
        output = std::move(path);
        return *this;
    }
    Failure &writing_a_file_limited_to(std::size_t bytes) {
        file_size_limit = bytes;
        return *this;
    }
    Failure &with_errors_too() {
        errors_too = true;
        return *this;
    }
    Failure &read_up_to(std::size_t bytes) {
        read_at_most = bytes;
        return *this;
    }
    Failure &with_fault(std::string setting) {
        fault = std::move(setting);
        return *this;
    }
    Failure &showing(std::string bytes) {
        console = std::move(bytes);
        return *this;
    }
    Failure &reporting(std::string bytes) {
        errors = std::move(bytes);
        return *this;
    }
    // What the case needs that the Windows programs may lack.
    std::optional<Need> need() const {
        if (file_size_limit != std::string::npos)
            return Need::file_size_limit;
        if (!fault.empty())
            return Need::ld_preload;
        if (named_pipe)
            return Need::named_pipe;
        if (link_to == "/dev/stdout")
            return Need::link_to_output;
        if (!link_to.empty() || output.rfind("/dev/", 0) == 0)
            return Need::unix_device;
        return std::nullopt;
    }
};

TEST_F(TextdumpOnTheHost, EndsEveryFailureWithStatusOne) {
    const std::string two_lines = "uno due\ntre\n";
    const std::string word_pass_only =
        pass_opening(word_heading) + "uno due tre " + pass_closing() + cannot_read;
    std::mt19937 random(11);
    std::string long_input; // without Ctrl-Z, where Windows would stop reading
    while (long_input.size() < 2000000)
        long_input += random_text(random);
    long_input.erase(std::remove(long_input.begin(), long_input.end(), '\x1a'), long_input.end());
    const std::string ctrl_z_first = "\x1a"
                                     "uno due\n";
    const std::string two_lines_in_utf16 = utf16(U"uno due\r\ntre\r\n", ByteOrder::little_endian);
    const std::string long_utf16_input =
        utf16(std::u32string(long_input.begin(), long_input.end()), ByteOrder::big_endian);
    const std::string endless_word = pass_opening(word_heading) + std::string(200000, '\0');
    const Failure failures[] = {
        Failure("a file that cannot be read twice")
            .reading_a_named_pipe_of(two_lines)
            .showing(word_pass_only),
        // Its first bytes, read to look for a mark, read as text all the same.
        Failure("a file that cannot be read twice, Ctrl-Z first")
            .reading_a_named_pipe_of(ctrl_z_first)
            .showing(word_pass_listing(ctrl_z_first) + cannot_read),
        Failure("a long file that cannot be read twice")
            .reading_a_named_pipe_of(long_input)
            .showing(word_pass_listing(long_input) + cannot_read),
        Failure("output appended to the input itself")
            .reading(two_lines)
            .appending_to("file-input.txt")
            .reporting(cannot_read),
        Failure("output and errors appended to the input itself")
            .reading(two_lines)
            .appending_to("file-input.txt")
            .with_errors_too(),
        Failure("a full device")
            .reading(two_lines)
            .appending_to("/dev/full")
            .reporting(cannot_write),
        Failure("a full device and errors there too")
            .reading(two_lines)
            .appending_to("/dev/full")
            .with_errors_too(),
        Failure("a file that can grow no further in the word pass")
            .reading(two_lines)
            .writing_a_file_limited_to(50)
            .showing(listing("uno due tre ", two_lines))
            .reporting(cannot_write),
        Failure("a file that can grow no further in the line pass's copy")
            .reading(two_lines)
            .writing_a_file_limited_to(listing("uno due tre ", two_lines).size() -
                                       pass_closing().size() - 4)
            .showing(listing("uno due tre ", two_lines))
            .reporting(cannot_write),
        Failure("a full device and an endless input")
            .reading_a_link_to("/dev/zero")
            .appending_to("/dev/full")
            .reporting(cannot_write),
        Failure("a reader that goes away")
            .reading(long_input)
            .read_up_to(100000)
            .showing(model_listing(long_input))
            .reporting(cannot_write),
        Failure("a reader that goes away from an endless input")
            .reading_a_link_to("/dev/zero")
            .read_up_to(100000)
            .showing(endless_word)
            .reporting(cannot_write),
        Failure("the input a link to the output pipe")
            .reading_a_link_to("/dev/stdout")
            .reporting(cannot_read),
        Failure("a UTF-16 file that cannot be read twice")
            .reading_a_named_pipe_of(two_lines_in_utf16)
            .showing(word_pass_only),
        Failure("a long UTF-16 file that cannot be read twice")
            .reading_a_named_pipe_of(long_utf16_input)
            .showing(word_pass_listing(long_utf16_input) + cannot_read),
        Failure("a UTF-16 file into a full device")
            .reading(two_lines_in_utf16)
            .appending_to("/dev/full")
            .reporting(cannot_write),
        Failure("a reader that goes away from a UTF-16 file")
            .reading(long_utf16_input)
            .read_up_to(100000)
            .showing(model_listing(long_utf16_input))
            .reporting(cannot_write),
        Failure("an output that takes nothing")
            .reading(two_lines)
            .with_fault("FAULT_WRITE_ZERO=1")
            .reporting(cannot_write),
        Failure("an output that takes nothing, from an endless input")
            .reading_a_link_to("/dev/zero")
            .with_fault("FAULT_WRITE_ZERO=1")
            .reporting(cannot_write),
        Failure("an output that takes nothing, from a UTF-16 file")
            .reading(long_utf16_input)
            .with_fault("FAULT_WRITE_ZERO=1")
            .reporting(cannot_write),
    };
    check_each_row(failures, [](const Failure &failure) {
        if (skipped(failure.name, failure.need()))
            return;
        WorkingDirectory directory, elsewhere;
        const std::string input_path = directory.file("file-input.txt");
        std::unique_ptr<NamedPipeWriter> writer;
        if (failure.named_pipe)
            writer = std::make_unique<NamedPipeWriter>(input_path, failure.input);
        else if (!failure.link_to.empty())
            std::filesystem::create_symlink(failure.link_to, directory.file_path("file-input.txt"));
        else
            directory.write("file-input.txt", failure.input);
        const std::string before = directory.snapshot();
        Launch launch;
        if (!failure.output.empty()) {
            launch.output = Output::appended_file;
            launch.output_file = failure.output == "file-input.txt" ? input_path : failure.output;
        }
        if (failure.file_size_limit != std::string::npos) {
            elsewhere.write("output", "");
            launch.output = Output::file;
            launch.output_file = elsewhere.file("output");
            launch.file_size_limit = failure.file_size_limit;
        }
        launch.read_at_most = failure.read_at_most;
        launch.ignore_broken_pipe = true;
        launch.time_limit = 60;
        launch.errors_to_output = failure.errors_too;
        if (!failure.fault.empty())
            launch.environment = with_faults(elsewhere.file("log"), {failure.fault});
        // Under Wine from Linux, the command interpreter's redirection, as a
        // Windows user makes it; the Unix shell's is
        // RefusesToListIntoItsOwnInput's. Each word an argument, so that the
        // program's path alone is quoted where it holds a blank, and the
        // command interpreter keeps those quotes: two, around a program.
        const bool redirected =
            target().windows && !target().launcher.empty() && failure.output == "file-input.txt";
        if (redirected) {
            launch.output = Output::pipe;
            launch.errors_to_output = false;
            launch.arguments = {"/c", windows_path(target().textdump), ">>", "file-input.txt"};
            if (failure.errors_too)
                launch.arguments.push_back("2>&1");
        }
        const Outcome outcome =
            redirected ? run("cmd", directory, launch) : run_textdump(directory, launch);
        writer.reset();
        EXPECT_EQ(outcome.signal, 0) << "the program did not end by itself";
        EXPECT_EQ(outcome.exit_status, 1);
        const std::string shown =
            launch.output == Output::file ? elsewhere.read("output") : outcome.console;
        EXPECT_SAME_BYTES(shown, failure.console.substr(
                                     0, std::min(failure.read_at_most, failure.file_size_limit)));
        EXPECT_SAME_BYTES(outcome.errors, failure.errors);
        EXPECT_SAME_BYTES(directory.snapshot(), before);
    });
}

// Output into the input as a Unix shell redirects it, appended (>>) or
// written over from its start (1<>), and so Wine's handle for it: refused
// before a byte is read or written, the report on standard error unless
// that is the input as well.
TEST_F(TextdumpOnTheHost, RefusesToListIntoItsOwnInput) {
    const struct {
        const char *name;
        Output output;
        bool errors_to_output;
        std::string errors;
    } redirections[] = {
        {"appended", Output::appended_file, false, cannot_read},
        {"written over from the start", Output::file, false, cannot_read},
        {"written over from the start, errors too", Output::file, true, ""},
    };
    check_each_row(redirections, [](const auto &redirection) {
        WorkingDirectory directory;
        directory.write("file-input.txt", "uno due\ntre\n");
        const std::string before = directory.snapshot();
        Launch launch;
        launch.output = redirection.output;
        launch.output_file = directory.file("file-input.txt");
        launch.errors_to_output = redirection.errors_to_output;
        launch.time_limit = 60;
        const Outcome outcome = run_textdump(directory, launch);
        EXPECT_EQ(outcome.signal, 0) << "the program did not end by itself";
        EXPECT_SAME_BYTES(outcome.console, "");
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_SAME_BYTES(outcome.errors, redirection.errors);
        EXPECT_SAME_BYTES(directory.snapshot(), before);
    });
}

} // namespace
