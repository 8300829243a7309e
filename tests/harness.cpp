#include "harness.h"

#include <gtest/gtest-spi.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include "utf16_model.h"

namespace {

// The native build, which the options can replace, so that the test program
// also runs by itself.
Target native_build() {
    Target build;
    build.textdump = DEFAULT_TEXTDUMP;
    build.textsave = DEFAULT_TEXTSAVE;
    build.fault_injection = DEFAULT_FAULT_INJECTION;
    build.windows = harness_side::on_windows;
    return build;
}

// Set before main runs, so a static initialiser that reads it can see the defaults but not the
// options.
Target the_target = native_build();

std::string read_file(const std::string &path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

} // namespace

const Target &target() { return the_target; }

void check_rows(std::size_t count, const std::function<std::string(std::size_t)> &name,
                const std::function<void(std::size_t)> &check) {
    struct Shared {
        testing::TestPartResult failure;
        std::vector<std::string> rows;
    };
    // Failures alike in kind, place and message.
    auto alike = [](const testing::TestPartResult &one, const testing::TestPartResult &other) {
        auto file = [](const testing::TestPartResult &failure) {
            return std::string(failure.file_name() ? failure.file_name() : "");
        };
        return one.type() == other.type() && file(one) == file(other) &&
               one.line_number() == other.line_number() &&
               std::string(one.message()) == other.message();
    };
    std::vector<Shared> failures;
    for (std::size_t row = 0; row < count; ++row) {
        testing::TestPartResultArray held;
        {
            const testing::ScopedFakeTestPartResultReporter holder(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &held);
            try {
                check(row);
            } catch (const std::exception &exception) {
                ADD_FAILURE() << "An exception: " << exception.what();
            }
        }
        for (int i = 0; i < held.size(); ++i) {
            const testing::TestPartResult &failure = held.GetTestPartResult(i);
            const auto same =
                std::find_if(failures.begin(), failures.end(),
                             [&](const Shared &shared) { return alike(shared.failure, failure); });
            if (same == failures.end())
                failures.push_back({failure, {name(row)}});
            else
                same->rows.push_back(name(row));
        }
    }
    for (const Shared &shared : failures) {
        std::string rows;
        for (const std::string &row : shared.rows)
            rows += (rows.empty() ? "\"" : ", \"") + row + "\"";
        const std::string message = std::string(shared.failure.message()) + "\nIn " +
                                    std::to_string(shared.rows.size()) + " of the table's " +
                                    std::to_string(count) + " rows: " + rows;
        // Reported at the failure's own place and of its own kind, as
        // ADD_FAILURE_AT reports, without the line "Failed" that it adds.
        GTEST_MESSAGE_AT_(shared.failure.file_name(), shared.failure.line_number(), message.c_str(),
                          shared.failure.type());
    }
}

std::string unavailable(Need need) {
    return target().windows && !harness_side::gives(need) ? why_windows_lacks(need) : "";
}

bool skipped(const std::string &case_name, std::optional<Need> need) {
    const std::string why = need ? unavailable(*need) : "";
    if (!why.empty())
        std::cout << "Left out: the case \"" << case_name << "\", as " << why << "\n";
    return !why.empty();
}

std::string as_read(const std::string &bytes) {
    return target().windows ? as_read_translated(bytes) : bytes;
}

std::string as_written(const std::string &text) {
    if (!target().windows)
        return text;
    // A line at a time, as the listing of a file over 4 GiB goes through here.
    std::string bytes;
    for (std::size_t at = 0;;) {
        const std::size_t line_feed = text.find('\n', at);
        if (line_feed == std::string::npos)
            return bytes.append(text, at, std::string::npos);
        bytes.append(text, at, line_feed - at).append("\r\n");
        at = line_feed + 1;
    }
}

std::string pause_words() {
    return target().windows ? "Press any key to continue... "
                            : "Premere un tasto per continuare . . . \n";
}

std::vector<std::string> with_faults(const std::string &log, std::vector<std::string> faults) {
    // LD_PRELOAD splits its list at blanks and colons, with no way to quote
    // them: the library goes by a link beside the log, in a temporary
    // folder, whatever folder the build is in.
    const std::filesystem::path link =
        std::filesystem::u8path(log).parent_path() / "fault-injection.so";
    if (link.u8string().find_first_of(" :") != std::string::npos)
        throw std::runtime_error("LD_PRELOAD cannot name " + link.u8string() +
                                 ", whose path has a blank or a colon");
    if (!std::filesystem::is_symlink(link))
        std::filesystem::create_symlink(
            std::filesystem::absolute(std::filesystem::u8path(target().fault_injection)), link);
    faults.push_back("LD_PRELOAD=" + link.u8string());
    faults.push_back("FAULT_LOG=" + log);
    // A sanitized program wants its own run-time first in line.
    faults.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
    return faults;
}

WorkingDirectory::WorkingDirectory() {
    static std::mt19937 names(std::random_device{}());
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    std::filesystem::path chosen;
    do
        chosen = temporary / ("textfiles-" + std::to_string(names()));
    while (!std::filesystem::create_directory(chosen));
    path_ = chosen.u8string();
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::u8path(path_), ignored);
}

void WorkingDirectory::write(const std::string &name, const std::string &bytes) const {
    std::ofstream out(std::filesystem::u8path(file(name)), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + file(name));
}

std::string WorkingDirectory::read(const std::string &name) const { return read_file(file(name)); }

std::string WorkingDirectory::snapshot() const {
    std::map<std::string, std::string> entries;
    for (const auto &entry : std::filesystem::directory_iterator(std::filesystem::u8path(path_))) {
        const std::string name = entry.path().filename().u8string();
        entries[name] =
            entry.is_regular_file() ? read_file(entry.path().u8string()) : "(not a file)";
    }
    std::string all;
    for (const auto &[name, bytes] : entries)
        all += name + ":\n" + bytes + "\n";
    return all;
}

// Arguments after GoogleTest's own: --textdump=PATH, --textsave=PATH and
// --fault-injection=PATH; --launcher=WORD for each word of what the programs
// are started through (Wine, a cross build's emulator); for the Windows build
// also --windows; --unavailable=REASON where the build cannot run here.
// Only failures are shown, as each test is a run of its own under ctest,
// unless --gtest_brief=0 or GTEST_BRIEF=0 asks for every test.
int main(int argc, char **argv) {
    if (std::getenv("GTEST_BRIEF") == nullptr)
        GTEST_FLAG_SET(brief, true);
    testing::InitGoogleTest(&argc, argv);
    for (const std::string &argument : harness_side::arguments(argc, argv)) {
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
        else if (argument.rfind("--unavailable=", 0) == 0)
            the_target.unavailable = value;
    }
    return RUN_ALL_TESTS();
}
