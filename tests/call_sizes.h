#pragma once

// How the in-process tests hand a rule its bytes in calls.

#include <cstddef>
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
