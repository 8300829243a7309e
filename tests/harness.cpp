#include "harness.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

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

Target the_target = native_build();

// What windows_unavailable.txt lists, as configure writes it out.
struct Unavailable {
    const char *need;
    const char *why;
};
const Unavailable unavailable_on_windows[] = {
#include "windows_unavailable.inc"
};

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
            return target().windows && !harness_side::gives(need) ? entry.why : "";
    throw std::logic_error("not a need that windows_unavailable.txt lists: " + need);
}

bool skipped(const std::string &case_name, const std::string &need) {
    const std::string why = need.empty() ? "" : unavailable(need);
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
    static std::mt19937 names(std::random_device{}());
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    do
        path_ = (temporary / ("textfiles-" + std::to_string(names()))).string();
    while (!std::filesystem::create_directory(path_));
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

// Arguments after GoogleTest's own: --textdump=PATH, --textsave=PATH and
// --fault-injection=PATH; --launcher=WORD for each word of what the programs
// are started through (Wine, a cross build's emulator); for the Windows build
// also --windows; --unavailable=REASON where the build cannot run here.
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
        else if (argument.rfind("--unavailable=", 0) == 0)
            the_target.unavailable = value;
    }
    return RUN_ALL_TESTS();
}
