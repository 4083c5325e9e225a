// Work on several threads whose results are handed on in order: item i after item i-1, whatever
// order the threads finish in, so what comes out is the same as on one thread. Items run ahead
// of the one next due by a bounded window, so memory does not grow with the number of items.
#ifndef SPQ_CMD_SPQ_CHECK_ORDERED_PARALLEL_H_
#define SPQ_CMD_SPQ_CHECK_ORDERED_PARALLEL_H_

#include <cstddef>
#include <functional>

namespace spq_check {

// The processors this process may run on (sched_getaffinity), at least 1.
int UsableCores();

// Runs `work(i)` for each i in [0, count) on up to `threads` threads and calls `deliver(i)` on the
// calling thread for each i in increasing order, each after its `work(i)` has returned. One
// thread (or one item) runs everything on the calling thread, starting none.
//
// At most `window` items are done or under way from the one next due: item i + window is not
// started before `deliver(i)` has returned. So a caller can keep item i's result in slot
// i % window of its own, written by `work` and read by `deliver` without a lock of its own.
// When `deliver` returns false no further item is started or delivered, and the call returns
// false once the items under way have ended. `work` must be safe to run on several threads at
// once.
bool RunInOrder(size_t count, int threads, size_t window, const std::function<void(size_t)>& work,
                const std::function<bool(size_t)>& deliver);

}  // namespace spq_check

#endif  // SPQ_CMD_SPQ_CHECK_ORDERED_PARALLEL_H_
