#include <filesystem>

#include "harness.h"

// textsave end to end: the finished file over earlier content of any length,
// two runs the same as one, and every failed opening and writing, with the
// pause or its absence, the exit status and what the file is left holding.

namespace {

class Textsave : public EndToEnd {};
// The cases whose files and devices are the host's: run from Linux against
// the Windows programs under Wine too.
class TextsaveOnTheHost : public EndToEnd {};

// Failures that only an injected fault can bring about: the tests run as
// root, where permissions stop no opening.
class TextsaveWithFaults : public EndToEnd {
  protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (const std::string why = unavailable(Need::ld_preload); !IsSkipped() && !why.empty())
            GTEST_SKIP() << why;
    }

    // The run with the given faults, its openings and closings logged.
    Outcome run_with(const WorkingDirectory &directory, const std::vector<std::string> &faults,
                     Launch launch = {}) {
        std::filesystem::remove(log_.file_path("log"));
        launch.environment = with_faults(log_.file("log"), faults);
        return run(target().textsave, directory, launch);
    }

    std::string openings_and_closings() const {
        return std::filesystem::exists(log_.file_path("log")) ? log_.read("log") : "";
    }

  private:
    // Kept apart from the directory under test, so that the log never lies among the files the
    // program works on.
    WorkingDirectory log_;
};

const std::string greeting = "Ciao";
const std::string sum_and_difference = "-5 + 3 = -2\n-5 - 3 = -8\n";
// Built from sum_and_difference, which must stay defined above it: 24 bytes and the product's 13
// make 37.
const std::string finished_file = sum_and_difference + "-5 * 3 = -15\n";
const std::string cannot_write = " Impossibile scrivere il file ";

TEST_F(Textsave, WritesTheThreeLinesOverAnyEarlierContent) {
    const std::string earlier_contents[] = {"", "Ciao", "vecchio contenuto\n",
                                            std::string(3000000, 'z') + "\n", finished_file};
    check_rows(
        std::size(earlier_contents),
        [&](std::size_t row) {
            return "earlier content of " + std::to_string(earlier_contents[row].size()) + " bytes";
        },
        [&](std::size_t row) {
            const std::string &earlier = earlier_contents[row];
            WorkingDirectory directory;
            directory.write("file-output.txt", earlier);
            const Outcome outcome = run(target().textsave, directory);
            EXPECT_SAME_BYTES(outcome.console, "");
            EXPECT_SAME_BYTES(outcome.errors, "");
            EXPECT_EQ(outcome.exit_status, 0);
            EXPECT_SAME_BYTES(directory.snapshot(),
                              "file-output.txt:\n" + as_written(finished_file) + "\n");
        });
}

TEST_F(Textsave, RunsTheSameTwiceAndIgnoresArguments) {
    WorkingDirectory directory;
    Launch with_arguments;
    with_arguments.arguments = {"file-input.txt", "--help"};
    EXPECT_EQ(run(target().textsave, directory).exit_status, 0);
    const Outcome second = run(target().textsave, directory, with_arguments);
    EXPECT_SAME_BYTES(second.console, "");
    EXPECT_EQ(second.exit_status, 0);
    // The last stage appends, so a second run that did not start the file afresh would leave more
    // than one copy's bytes.
    EXPECT_SAME_BYTES(directory.read("file-output.txt"), as_written(finished_file));
}

TEST_F(Textsave, ReportsAFileThatCannotBeCreated) {
    WorkingDirectory directory;
    std::filesystem::create_directory(directory.file_path("file-output.txt"));
    const Outcome outcome = run(target().textsave, directory);
    EXPECT_SAME_BYTES(outcome.console, cannot_open);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_TRUE(std::filesystem::is_directory(directory.file_path("file-output.txt")));
}

TEST_F(TextsaveWithFaults, OpensAndClosesTheFileOnceAStageInOrder) {
    WorkingDirectory directory;
    EXPECT_EQ(run_with(directory, {}).exit_status, 0);
    // Mode w empties the file, which is how the second opening drops the greeting; mode a keeps
    // the two lines already there. Each closing comes before the next opening.
    EXPECT_SAME_BYTES(openings_and_closings(), "open w\nclose\nopen w\nclose\nopen a\nclose\n");
    EXPECT_SAME_BYTES(directory.read("file-output.txt"), finished_file);
}

// Each stage as a fault finds it: the opening that it makes, what the file
// holds when it begins, and what was opened and closed before it.
struct Stage {
    const char *name;
    int number;
    std::string opening;           // as the log shows it
    bool empties_the_file;         // write mode, not append mode
    bool pauses_on_failed_opening; // the second stage alone
    std::string file_before;
    std::string openings_and_closings_before;
};

// A fault that a stage meets: at its opening, or at its writing, whose
// text is lost, in which case the file is opened and closed.
struct StageFault {
    const char *name;
    std::string setting; // given the stage's number
    bool opening_fails;
    bool writes_reach_the_file; // taking nothing there, so a file emptied stays empty
    bool unbuffered = false;    // the file unbuffered: a write fails at once, the closing succeeds
};

TEST_F(TextsaveWithFaults, ReportsEachFailedStageAndStopsThere) {
    const std::string before = "contenuto di prima\n";
    const Stage stages[] = {
        {"the first stage", 1, "open w\n", true, false, before, ""},
        {"the second stage", 2, "open w\n", true, true, greeting, "open w\nclose\n"},
        {"the third stage", 3, "open a\n", false, false, sum_and_difference,
         "open w\nclose\nopen w\nclose\n"},
    };
    const StageFault faults[] = {
        {"its opening", "FAULT_OPENING", true, false},
        {"its writing", "FAULT_FULL", false, false},
        {"its writing, failed before the closing", "FAULT_FULL", false, false, true},
        {"its writing taken by nothing", "FAULT_WRITE_ZERO", false, true},
    };
    check_each_pair(stages, faults, [&](const Stage &stage, const StageFault &fault) {
        WorkingDirectory directory;
        directory.write("file-output.txt", before);
        std::vector<std::string> settings = {fault.setting + "=" + std::to_string(stage.number)};
        if (fault.unbuffered)
            settings.push_back("FAULT_UNBUFFERED=1");
        Launch launch;
        launch.time_limit = 60;
        const std::string console = !fault.opening_fails             ? cannot_write
                                    : stage.pauses_on_failed_opening ? cannot_open + pause_words()
                                                                     : cannot_open;
        const std::string file_left =
            fault.writes_reach_the_file && stage.empties_the_file ? "" : stage.file_before;
        const std::string openings_and_closings_then = stage.openings_and_closings_before +
                                                       stage.opening +
                                                       (fault.opening_fails ? "" : "close\n");
        const Outcome outcome = run_with(directory, settings, launch);
        EXPECT_EQ(outcome.signal, 0) << "the program did not end by itself";
        EXPECT_SAME_BYTES(outcome.console, console);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_SAME_BYTES(directory.read("file-output.txt"), file_left);
        EXPECT_SAME_BYTES(openings_and_closings(), openings_and_closings_then);
    });
}

// Started without standard input and output, textsave opens its file on a
// descriptor of its own each time, never in the place of standard output,
// where a report would land in the file: a report goes to standard error.
TEST_F(TextsaveWithFaults, OpensTheFileOnNoStandardDescriptor) {
    const struct {
        const char *name;
        std::string fault;
        int exit_status;
        std::string file_left;
        std::string openings_and_closings;
        std::string errors;
    } attempts[] = {
        {"a whole run", "", 0, finished_file, "open w\nclose\nopen w\nclose\nopen a\nclose\n", ""},
        {"the third opening failed", "FAULT_OPENING=3", 1, sum_and_difference,
         "open w\nclose\nopen w\nclose\nopen a\n", cannot_open},
    };
    check_each_row(attempts, [this](const auto &attempt) {
        WorkingDirectory directory;
        Launch launch;
        launch.input_closed = true;
        launch.output = Output::closed;
        std::vector<std::string> faults;
        if (!attempt.fault.empty())
            faults.push_back(attempt.fault);
        const Outcome outcome = run_with(directory, faults, launch);
        EXPECT_EQ(outcome.exit_status, attempt.exit_status);
        EXPECT_SAME_BYTES(outcome.errors, attempt.errors);
        EXPECT_SAME_BYTES(directory.read("file-output.txt"), attempt.file_left);
        EXPECT_SAME_BYTES(openings_and_closings(), attempt.openings_and_closings);
    });
}

// A link to a full device stands in for a full disk.
TEST_F(TextsaveOnTheHost, ReportsAFileThatCannotBeWritten) {
    if (const std::string why = unavailable(Need::unix_device); !why.empty())
        GTEST_SKIP() << why;
    WorkingDirectory directory;
    std::filesystem::create_symlink("/dev/full", directory.file_path("file-output.txt"));
    const Outcome outcome = run(target().textsave, directory);
    EXPECT_SAME_BYTES(outcome.console, cannot_write);
    EXPECT_EQ(outcome.exit_status, 1);
}

// Where standard output cannot take a report, standard error has it; not
// where that is standard output's own file. The first opening fails at a
// folder in the file's place, the others by an injected fault.
TEST_F(TextsaveOnTheHost, ReportsAFailureWhereStandardOutputCannotTakeIt) {
    const struct {
        const char *name;
        std::string fault;
        std::string in_place_of_the_file; // "folder", or a link to this device
        std::string report;
        std::string left; // the working directory, as its snapshot shows it
    } failures[] = {
        {"the first opening", "", "folder", cannot_open, "file-output.txt:\n(not a file)\n"},
        {"the second opening", "FAULT_OPENING=2", "", cannot_open,
         "file-output.txt:\n" + greeting + "\n"},
        {"the third opening", "FAULT_OPENING=3", "", cannot_open,
         "file-output.txt:\n" + sum_and_difference + "\n"},
        {"the first writing", "", "/dev/full", cannot_write, "file-output.txt:\n(not a file)\n"},
    };
    const struct {
        const char *name;
        Output output; // closed, or appended to a full device
        bool errors_to_output;
        Need need;
        bool errors_shown;
    } outputs[] = {
        {"standard output closed", Output::closed, false, Need::no_standard_handles, true},
        {"standard output a full device", Output::appended_file, false, Need::unix_device, true},
        {"standard output and error a full device", Output::appended_file, true, Need::unix_device,
         false},
    };
    check_each_pair(failures, outputs, [](const auto &failure, const auto &output) {
        const std::string name = std::string(failure.name) + ", " + output.name;
        if (skipped(name, failure.fault.empty() ? output.need : Need::ld_preload))
            return;
        WorkingDirectory directory, elsewhere;
        if (failure.in_place_of_the_file == "folder")
            std::filesystem::create_directory(directory.file_path("file-output.txt"));
        else if (!failure.in_place_of_the_file.empty())
            std::filesystem::create_symlink(failure.in_place_of_the_file,
                                            directory.file_path("file-output.txt"));
        Launch launch;
        launch.output = output.output;
        launch.output_file = "/dev/full";
        launch.errors_to_output = output.errors_to_output;
        launch.time_limit = 60;
        if (!failure.fault.empty())
            launch.environment = with_faults(elsewhere.file("log"), {failure.fault});
        const std::string errors = output.errors_shown ? failure.report : "";
        const Outcome outcome = run(target().textsave, directory, launch);
        EXPECT_EQ(outcome.signal, 0) << "the program was ended by a signal";
        EXPECT_SAME_BYTES(outcome.console, "");
        EXPECT_SAME_BYTES(outcome.errors, errors);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_SAME_BYTES(directory.snapshot(), failure.left);
    });
}

// Every stage's writing fails alike past the limit on a file's size: the
// file holds what it took, the rest is lost, and the run ends there.
TEST_F(Textsave, ReportsAFileThatCanGrowNoFurther) {
    const struct {
        const char *name;
        std::size_t limit;
        std::string file_left;
    } limits[] = {
        {"no byte, in the first stage", 0, ""},
        {"two bytes, in the first stage", 2, "Ci"},
        {"ten bytes, in the second stage", 10, sum_and_difference.substr(0, 10)},
        {"thirty bytes, in the third stage", 30, finished_file.substr(0, 30)},
    };
    check_each_row(limits, [](const auto &limit) {
        if (skipped(limit.name, Need::file_size_limit))
            return;
        WorkingDirectory directory;
        Launch launch;
        launch.file_size_limit = limit.limit;
        launch.time_limit = 60;
        const Outcome outcome = run(target().textsave, directory, launch);
        EXPECT_EQ(outcome.signal, 0) << "the program was ended by a signal";
        EXPECT_SAME_BYTES(outcome.console, cannot_write);
        EXPECT_SAME_BYTES(outcome.errors, "");
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_SAME_BYTES(directory.read("file-output.txt"), limit.file_left);
    });
}

} // namespace
