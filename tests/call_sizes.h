#pragma once

// How the in-process tests hand a rule its bytes in calls: every way of a
// few calls, and calls of random sizes.

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

// The ways of handing a rule `size` bytes, each named, with the sizes of
// its calls: whole, a byte a call, and cut in two after every byte.
inline std::vector<std::pair<std::string, std::vector<std::size_t>>>
ways_in_calls(std::size_t size) {
    std::vector<std::pair<std::string, std::vector<std::size_t>>> ways = {
        {"whole", {size}}, {"a byte a call", std::vector<std::size_t>(size, 1)}};
    for (std::size_t cut = 0; cut <= size; ++cut)
        ways.push_back({"cut after byte " + std::to_string(cut), {cut, size - cut}});
    return ways;
}

// A kind of call among random ones: its share of them, and the least and
// the most bytes that it takes, every count between as likely.
struct CallKind {
    unsigned share;
    std::size_t least;
    std::size_t most;
};

// Call sizes that add up to `size`, each of a kind drawn by the kinds'
// shares, the last cut to what is left.
inline std::vector<std::size_t> random_calls(std::mt19937 &random, std::size_t size,
                                             const std::vector<CallKind> &kinds) {
    unsigned shares = 0;
    for (const CallKind &kind : kinds)
        shares += kind.share;
    std::uniform_int_distribution<unsigned> pick(0, shares - 1);
    std::vector<std::size_t> calls;
    for (std::size_t left = size; left > 0;) {
        unsigned share = pick(random);
        const CallKind *kind = kinds.data();
        while (share >= kind->share)
            share -= kind++->share;
        const std::size_t call = std::min(
            left, std::uniform_int_distribution<std::size_t>(kind->least, kind->most)(random));
        calls.push_back(call);
        left -= call;
    }
    return calls;
}
