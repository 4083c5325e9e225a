/*
 * Runs RunInOrder with callbacks that record what they see. The first callback works on items,
 * possibly on several threads; the second receives them in index order and can stop the run by
 * returning false. The tests check that order, how far work gets ahead of delivery, and the result
 * for stopped and empty runs.
 */
#include "spq/cmd/spq-check/ordered_parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace spq_check {
namespace {

TEST(RunInOrderTest, DeliversEveryItemInOrderWithItsOwnResultWhateverTheThreads) {
  for (int threads : {1, 2, 8}) {
    SCOPED_TRACE(threads);
    constexpr size_t kWindow = 5;
    std::vector<std::string> slots(kWindow);
    std::vector<size_t> delivered;
    const bool all = RunInOrder(
        300, threads, kWindow,
        [&](size_t i) {
          // Items finish out of order: some yield a few times first.
          for (size_t spin = 0; spin < (i * 7919) % 13; ++spin) std::this_thread::yield();
          // Items 2 and 7 share slot 2, so this string lasts until its delivery only if item 7
          // waits for item 2 to be delivered.
          slots[i % kWindow] = "item " + std::to_string(i);
        },
        [&](size_t i) {
          EXPECT_EQ(slots[i % kWindow], "item " + std::to_string(i));
          delivered.push_back(i);
          return true;
        });
    EXPECT_TRUE(all);
    ASSERT_EQ(delivered.size(), 300u);
    for (size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], i);
  }
}

TEST(RunInOrderTest, NoItemStartsAWindowAheadOfTheOneNextDue) {
  constexpr size_t kWindow = 3;
  std::atomic<size_t> next_due{0};
  std::atomic<size_t> furthest_ahead{0};
  RunInOrder(
      200, 8, kWindow,
      [&](size_t i) {
        // Cannot wrap below zero: next_due passes i only in item i's own delivery, which follows
        // this work. With a window of 3, the largest value allowed is 2.
        const size_t ahead = i - next_due.load();
        size_t seen = furthest_ahead.load();
        while (ahead > seen && !furthest_ahead.compare_exchange_weak(seen, ahead)) {
        }
      },
      [&](size_t i) {
        next_due = i + 1;
        return true;
      });
  EXPECT_LT(furthest_ahead.load(), kWindow);
}

TEST(RunInOrderTest, AFailedDeliveryStopsTheRest) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    std::atomic<size_t> started{0};
    std::vector<size_t> delivered;
    const bool all = RunInOrder(
        1000, threads, 8, [&](size_t) { ++started; },
        [&](size_t i) {
          // Recorded before the refusal, so item 10, the first refused, still counts: 0 to 10 make
          // 11.
          delivered.push_back(i);
          return i < 10;
        });
    EXPECT_FALSE(all);
    EXPECT_EQ(delivered.size(), 11u);
    // Work may run up to a window of 8 past the deliveries, so at most 19 of the 1000 items start.
    EXPECT_LE(started.load(), 11u + 8u);
  }
}

TEST(RunInOrderTest, NothingToDo) {
  EXPECT_TRUE(RunInOrder(
      0, 4, 4, [](size_t) { ADD_FAILURE(); },
      [](size_t) {
        ADD_FAILURE();
        return true;
      }));
  EXPECT_GE(UsableCores(), 1);
}

}  // namespace
}  // namespace spq_check
