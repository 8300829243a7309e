#pragma once

// A pass over the text comes in kernels of several widths, from a portable
// one to the widest vectors. A table lists those built here, narrowest
// first, each with whether this processor runs it (processor_features.h);
// textdump takes the widest that runs, and the tests and the benchmark call
// each one.

#include <cstddef>

template <typename Function> struct Kernel {
    const char *name;
    Function function;
    bool (*runs_here)();
};

template <typename Function> struct KernelTable {
    const Kernel<Function> *first;
    std::size_t count;

    const Kernel<Function> *begin() const { return first; }
    const Kernel<Function> *end() const { return first + count; }
};

// The widest kernel of a table that runs here. The first of every table,
// the portable one, runs everywhere. textdump asks once for each pass's
// kernel, in main, so the choice is not kept.
template <typename Function> Function widest_runnable(KernelTable<Function> table) {
    Function widest = table.first->function;
    for (const Kernel<Function> &kernel : table)
        if (kernel.runs_here())
            widest = kernel.function;
    return widest;
}
