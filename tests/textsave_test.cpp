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
    WorkingDirectory log_;
};

const std::string greeting = "Ciao";
const std::string sum_and_difference = "-5 + 3 = -2\n-5 - 3 = -8\n";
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
    EXPECT_SAME_BYTES(openings_and_closings(), "open w\nclose\nopen w\nclose\nopen a\nclose\n");
    EXPECT_SAME_BYTES(directory.read("file-output.txt"), finished_file);
}

struct FailedStage {
    const char *name;
    std::string fault;
    std::string console;
    std::string file_left;
    std::string openings_and_closings;
    bool unbuffered = false; // the file unbuffered: a write fails at once, the closing succeeds
};

TEST_F(TextsaveWithFaults, ReportsEachFailedStageAndStopsThere) {
    const std::string before = "contenuto di prima\n";
    const FailedStage stages[] = {
        {"first opening", "FAULT_OPENING=1", cannot_open, before, "open w\n"},
        {"second opening", "FAULT_OPENING=2", cannot_open + pause_words(), greeting,
         "open w\nclose\nopen w\n"},
        {"third opening", "FAULT_OPENING=3", cannot_open, sum_and_difference,
         "open w\nclose\nopen w\nclose\nopen a\n"},
        {"first stage's writing", "FAULT_FULL=1", cannot_write, before, "open w\nclose\n"},
        {"second stage's writing", "FAULT_FULL=2", cannot_write, greeting,
         "open w\nclose\nopen w\nclose\n"},
        {"third stage's writing", "FAULT_FULL=3", cannot_write, sum_and_difference,
         "open w\nclose\nopen w\nclose\nopen a\nclose\n"},
        {"first stage's writing, failed before the closing", "FAULT_FULL=1", cannot_write, before,
         "open w\nclose\n", true},
        {"second stage's writing, failed before the closing", "FAULT_FULL=2", cannot_write,
         greeting, "open w\nclose\nopen w\nclose\n", true},
        {"third stage's writing, failed before the closing", "FAULT_FULL=3", cannot_write,
         sum_and_difference, "open w\nclose\nopen w\nclose\nopen a\nclose\n", true},
        {"first stage's writing taken by nothing", "FAULT_WRITE_ZERO=1", cannot_write, "",
         "open w\nclose\n"},
        {"second stage's writing taken by nothing", "FAULT_WRITE_ZERO=2", cannot_write, "",
         "open w\nclose\nopen w\nclose\n"},
        {"third stage's writing taken by nothing", "FAULT_WRITE_ZERO=3", cannot_write,
         sum_and_difference, "open w\nclose\nopen w\nclose\nopen a\nclose\n"},
    };
    check_each_row(stages, [this, &before](const FailedStage &stage) {
        WorkingDirectory directory;
        directory.write("file-output.txt", before);
        std::vector<std::string> faults = {stage.fault};
        if (stage.unbuffered)
            faults.push_back("FAULT_UNBUFFERED=1");
        Launch launch;
        launch.time_limit = 60;
        const Outcome outcome = run_with(directory, faults, launch);
        EXPECT_EQ(outcome.signal, 0) << "the program did not end by itself";
        EXPECT_SAME_BYTES(outcome.console, stage.console);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_SAME_BYTES(directory.read("file-output.txt"), stage.file_left);
        EXPECT_SAME_BYTES(openings_and_closings(), stage.openings_and_closings);
    });
}

// Started without standard input and output, textsave opens its file on a
// descriptor of its own each time, never in the place of standard output,
// where a report would land in the file.
TEST_F(TextsaveWithFaults, OpensTheFileOnNoStandardDescriptor) {
    const struct {
        const char *name;
        std::string fault;
        int exit_status;
        std::string file_left;
        std::string openings_and_closings;
    } attempts[] = {
        {"a whole run", "", 0, finished_file, "open w\nclose\nopen w\nclose\nopen a\nclose\n"},
        {"the third opening failed", "FAULT_OPENING=3", 1, sum_and_difference,
         "open w\nclose\nopen w\nclose\nopen a\n"},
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
        EXPECT_SAME_BYTES(outcome.errors, "");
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

} // namespace
