#pragma once

// A pass over the text comes in kernels of several widths, from a portable
// one to the widest vectors. A table lists those built here, narrowest
// first, each with whether this processor runs it (processor_features.h);
// textdump takes the widest of those that run, and the tests and the
// benchmark call each of them.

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

// The kernels of a table that this processor runs, narrowest first, the
// others passed over as they are met.
template <typename Function> class RunnableKernels {
  public:
    class Iterator {
      public:
        Iterator(const Kernel<Function> *at, const Kernel<Function> *end) : at_(at), end_(end) {
            pass_over_those_that_do_not_run();
        }
        const Kernel<Function> &operator*() const { return *at_; }
        Iterator &operator++() {
            ++at_;
            pass_over_those_that_do_not_run();
            return *this;
        }
        bool operator!=(const Iterator &other) const { return at_ != other.at_; }

      private:
        void pass_over_those_that_do_not_run() {
            while (at_ != end_ && !at_->runs_here())
                ++at_;
        }

        const Kernel<Function> *at_;
        const Kernel<Function> *end_;
    };

    explicit RunnableKernels(KernelTable<Function> table) : table_(table) {}
    Iterator begin() const { return {table_.begin(), table_.end()}; }
    Iterator end() const { return {table_.end(), table_.end()}; }

  private:
    KernelTable<Function> table_;
};

template <typename Function> RunnableKernels<Function> runnable(KernelTable<Function> table) {
    return RunnableKernels<Function>(table);
}

// The widest kernel of a table that runs here. The first of every table,
// the portable one, runs everywhere. textdump asks once for each pass's
// kernel, in main, so the choice is not kept.
template <typename Function> Function widest_runnable(KernelTable<Function> table) {
    Function widest = table.first->function;
    for (const Kernel<Function> &kernel : runnable(table))
        widest = kernel.function;
    return widest;
}
