#pragma once

// Two byte streams compared as every test compares them, the in-process
// tests and the end-to-end ones alike: where they part, a few escaped bytes
// around the first difference, never the whole of either.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

// Two byte streams compared as they come: the expected one pulled from its
// source only as far as the actual one has come, so that streams of any size
// can be compared. Where they part, it keeps a short window of each on both
// sides of the first difference.
class ByteComparison {
  public:
    // `expected_source` gives the next piece of the expected bytes, or
    // nothing after the last.
    explicit ByteComparison(std::function<std::optional<std::string>()> expected_source)
        : expected_source_(std::move(expected_source)) {}

    void take_actual(const char *bytes, std::size_t count) {
        actual_size_ += count;
        if (parted_) {
            keep_after(after_actual_, bytes, count);
            return;
        }
        while (pending_.size() - pending_at_ < count && pull()) {
        }
        const std::size_t comparable = std::min(count, pending_.size() - pending_at_);
        const char *const expected = pending_.data() + pending_at_;
        const std::size_t same =
            std::memcmp(bytes, expected, comparable) == 0
                ? comparable
                : static_cast<std::size_t>(
                      std::mismatch(bytes, bytes + comparable, expected).first - bytes);
        keep_before(bytes, same);
        agreed_ += same;
        pending_at_ += same;
        if (same < count)
            part(bytes + same, count - same);
        else if (pending_at_ > pending_.size() / 2)
            pending_.erase(0, std::exchange(pending_at_, 0));
    }

    // Once the actual stream has ended: the same bytes, or where the two
    // part, each one's length and the bytes around the first difference,
    // escaped, never the whole of either.
    testing::AssertionResult result(const std::string &actual_name,
                                    const std::string &expected_name) {
        while (!parted_ && pending_at_ == pending_.size() && pull()) {
        }
        if (!parted_ && pending_at_ < pending_.size())
            part("", 0);
        while (pull()) {
        }
        if (!parted_)
            return testing::AssertionSuccess();
        const std::string after =
            agreed_ == 0
                ? ""
                : (agreed_ > before_.size() ? ", after ..." : ", after ") + escaped(before_);
        return testing::AssertionFailure()
               << actual_name << " (" << actual_size_ << " bytes) and " << expected_name << " ("
               << expected_size_ << " bytes) part at byte " << agreed_ << after
               << ":\n  got:      " << escaped(after_actual_)
               << "\n  expected: " << escaped(after_expected_);
    }

  private:
    static constexpr std::size_t window = 40;

    bool pull() {
        std::optional<std::string> piece = expected_source_();
        if (!piece)
            return false;
        expected_size_ += piece->size();
        if (parted_)
            keep_after(after_expected_, piece->data(), piece->size());
        else
            pending_ += *piece;
        return true;
    }

    void part(const char *actual_rest, std::size_t count) {
        parted_ = true;
        keep_after(after_actual_, actual_rest, count);
        keep_after(after_expected_, pending_.data() + pending_at_, pending_.size() - pending_at_);
        pending_.clear();
        pending_at_ = 0;
    }

    void keep_before(const char *bytes, std::size_t count) {
        const std::size_t kept = std::min(count, window);
        before_.append(bytes + count - kept, kept);
        before_.erase(0, before_.size() - std::min(before_.size(), window));
    }

    // One byte more than the window, to tell whether more followed.
    static void keep_after(std::string &kept, const char *bytes, std::size_t count) {
        kept.append(bytes, std::min(count, window + 1 - std::min(kept.size(), window + 1)));
    }

    static std::string escaped(const std::string &bytes) {
        std::string text = "\"";
        for (const char c : bytes.substr(0, window)) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '\n')
                text += "\\n";
            else if (c == '\r')
                text += "\\r";
            else if (c == '\t')
                text += "\\t";
            else if (c == '"' || c == '\\')
                text += std::string("\\") + c;
            else if (byte >= 0x20 && byte < 0x7F)
                text += c;
            else
                text += std::string("\\x") + "0123456789abcdef"[byte / 16] +
                        "0123456789abcdef"[byte % 16];
        }
        return text + (bytes.size() > window ? "\"..." : "\"");
    }

    std::function<std::optional<std::string>()> expected_source_;
    std::string pending_; // expected bytes not yet compared, from pending_at_ on
    std::size_t pending_at_ = 0;
    // Counts of 64 bits, for streams over 4 GiB in a 32-bit build too.
    std::uint64_t agreed_ = 0; // the bytes before the two part
    std::uint64_t actual_size_ = 0;
    std::uint64_t expected_size_ = 0;
    bool parted_ = false;
    std::string before_;                        // the last bytes of both before they part
    std::string after_actual_, after_expected_; // the first of each from there on
};

// For EXPECT_PRED_FORMAT2: two outputs or files compared byte for byte.
inline testing::AssertionResult same_bytes(const char *actual_name, const char *expected_name,
                                           const std::string &actual, const std::string &expected) {
    bool given = false;
    ByteComparison comparison([&]() -> std::optional<std::string> {
        if (given)
            return std::nullopt;
        given = true;
        return expected;
    });
    comparison.take_actual(actual.data(), actual.size());
    return comparison.result(actual_name, expected_name);
}

// Every listing, output and file is compared so, in every test.
#define EXPECT_SAME_BYTES(actual, expected) EXPECT_PRED_FORMAT2(same_bytes, actual, expected)
#define ASSERT_SAME_BYTES(actual, expected) ASSERT_PRED_FORMAT2(same_bytes, actual, expected)
