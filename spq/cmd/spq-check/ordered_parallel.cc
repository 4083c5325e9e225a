#include "spq/cmd/spq-check/ordered_parallel.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace spq_check {
namespace {

bool RunOnThisThread(size_t count, const std::function<void(size_t)>& work,
                     const std::function<bool(size_t)>& deliver) {
  for (size_t i = 0; i < count; ++i) {
    work(i);
    if (!deliver(i)) return false;
  }
  return true;
}

// What the threads share, under one lock. Each side is woken only by what it waits for: a worker
// by room in the window, the calling thread by the item next due being done.
class Schedule {
 public:
  Schedule(size_t count, size_t window) : count_(count), window_(window), done_(window) {}

  // The next item to work on, once the window lets it start; `count` when there is none.
  size_t Claim() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || next_start_ >= count_ || InWindow(next_start_); });
    if (stopped_ || next_start_ >= count_) return count_;
    return next_start_++;
  }

  void Finish(size_t i) {
    std::lock_guard lock(mutex_);
    done_[i % window_] = true;
    if (i == next_due_) due_done_.notify_one();
  }

  // Waits until item `i`, the one next due, is done.
  void AwaitDone(size_t i) {
    std::unique_lock lock(mutex_);
    due_done_.wait(lock, [&] { return done_[i % window_]; });
    done_[i % window_] = false;
  }

  // Item `i` was handed on: the window moves by one, or, when `go_on` is false, everything stops.
  void Delivered(size_t i, bool go_on) {
    std::lock_guard lock(mutex_);
    next_due_ = i + 1;
    if (go_on) {
      room_.notify_one();
    } else {
      stopped_ = true;
      room_.notify_all();
    }
  }

 private:
  bool InWindow(size_t i) const { return i < next_due_ + window_; }

  const size_t count_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable room_;      // a worker may claim an item, or must stop
  std::condition_variable due_done_;  // the item next due is done
  size_t next_start_ = 0;
  size_t next_due_ = 0;
  std::vector<bool> done_;  // by slot: item i % window is done and not yet handed on
  bool stopped_ = false;
};

}  // namespace

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

bool RunInOrder(size_t count, int threads, size_t window, const std::function<void(size_t)>& work,
                const std::function<bool(size_t)>& deliver) {
  window = std::max<size_t>(window, 1);
  const size_t thread_count = std::min({static_cast<size_t>(std::max(threads, 1)), count, window});
  if (thread_count <= 1) return RunOnThisThread(count, work, deliver);

  Schedule schedule(count, window);
  bool all_delivered = true;
  {
    std::vector<std::jthread> workers;
    workers.reserve(thread_count);
    for (size_t t = 0; t < thread_count; ++t) {
      workers.emplace_back([&] {
        for (size_t i; (i = schedule.Claim()) < count;) {
          work(i);
          schedule.Finish(i);
        }
      });
    }
    for (size_t i = 0; i < count; ++i) {
      schedule.AwaitDone(i);
      const bool go_on = deliver(i);
      schedule.Delivered(i, go_on);
      if (!go_on) {
        all_delivered = false;
        break;
      }
    }
  }  // joins the workers
  return all_delivered;
}

}  // namespace spq_check
