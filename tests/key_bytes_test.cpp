// Where a key typed at a terminal ends, in-process: a table of keys, each
// with what is typed straight after it, handed to the rule whole, a byte a
// call, and cut in two after every byte. After every call the rule has taken
// the bytes of the key given so far and none after them, and has ended
// exactly when the bytes given show the key's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "call_sizes.h"
#include "key_bytes.h"

namespace {

struct Key {
    std::string name;
    std::string key;
    std::string after; // typed straight after the key
    // The key is known to have ended only by the first byte after it, which
    // cannot continue it; every other key ends with its own last byte.
    bool cut_short;
};

const Key keys[] = {
    {"a letter", "x", "dopo", false},
    {"Enter", "\r", "\r", false},
    // Escape and a letter typed within the wait for the rest are Alt with
    // the letter: the bytes are the same.
    {"a lone Escape, then a letter", "\x1bx", "dopo", false},
    {"two Escapes", "\x1b", "\x1b", true},
    {"Alt with a key, a letter of 2 UTF-8 bytes", "\x1b\xc3\xa8", "x", false},
    {"ESC [ A, an arrow key", "\x1b[A", "x", false},
    {"ESC [ 1 ; 5 C, Ctrl with an arrow key", "\x1b[1;5C", "x", false},
    {"ESC O P, F1", "\x1bOP", "x", false},
    {"ESC [ [ A, F1 at the Linux console", "\x1b[[A", "x", false},
    {"ESC [ 1 5 ~, F5", "\x1b[15~", "x", false},
    {"ESC [ cut short by Enter", "\x1b[", "\r", true},
    {"a letter of 2 UTF-8 bytes", "\xc3\xa8", "e", false},
    {"a letter of 3 UTF-8 bytes", "\xe2\x82\xac", "x", false},
    {"a letter of 4 UTF-8 bytes", "\xf0\x9f\x98\x80", "x", false},
    {"a Latin-1 byte, then ASCII", "\xe8", "ls\r", true},
    {"a lead byte, then Enter", "\xc3", "\r", true},
};

struct Seen {
    std::size_t taken;
    bool begun;
    bool ended;

    bool operator==(const Seen &other) const {
        return taken == other.taken && begun == other.begun && ended == other.ended;
    }
};

std::string described(const Seen &seen) {
    return "took " + std::to_string(seen.taken) + ", " +
           (seen.ended   ? "ended"
            : seen.begun ? "waiting for the rest"
                         : "not begun");
}

// What is wrong with the rule's account of the key when its bytes and those
// after it come in calls of these sizes, if anything: the first call after
// which it is wrong.
std::string fault_of(const Key &row, const std::vector<std::size_t> &calls) {
    const std::string typed = row.key + row.after;
    const auto *const bytes = reinterpret_cast<const unsigned char *>(typed.data());
    KeyBytes key;
    std::size_t given = 0;
    std::size_t taken = 0;
    for (const std::size_t call : calls) {
        taken += key.take(bytes + given, call);
        given += call;
        const std::size_t length = row.key.size();
        const Seen expected = {std::min(given, length), given > 0,
                               given > length || (given == length && !row.cut_short)};
        const Seen seen = {taken, key.begun(), key.ended()};
        if (!(seen == expected))
            return "after " + std::to_string(given) + " of " + std::to_string(typed.size()) +
                   " bytes: " + described(seen) + "; expected: " + described(expected);
    }
    return "";
}

TEST(KeyBytes, TakesEachKeyAndNothingAfterItWholeCutAtEveryByteAndAByteACall) {
    for (const Key &row : keys)
        for (const auto &[way, calls] : ways_in_calls(row.key.size() + row.after.size())) {
            const std::string fault = fault_of(row, calls);
            if (!fault.empty()) {
                ADD_FAILURE() << row.name << ", " << way << ": " << fault;
                break;
            }
        }
}

} // namespace
