#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/rtl/SyncObjs.h"

namespace {

// Waits for a condition another thread brings about; false after a generous bound.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(TEventTest, AutoResetIsConsumedByOneWait) {
  TEvent event(false, false);
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
  event.SetEvent();
  event.SetEvent();  // signals do not add up
  EXPECT_EQ(event.WaitFor(0), wrSignaled);
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
  event.SetEvent();
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(0), wrTimeout);
}

TEST(TEventTest, ManualResetStaysSignalledUntilReset) {
  TEvent event(true, true);
  EXPECT_EQ(event.WaitFor(0), wrSignaled);
  EXPECT_EQ(event.WaitFor(0), wrSignaled);
  event.ResetEvent();
  EXPECT_EQ(event.WaitFor(1), wrTimeout);
}

TEST(TEventTest, SetFromAnotherThreadReleasesEveryManualWaiter) {
  TEvent event(true, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (event.WaitFor(INFINITE) == wrSignaled) ++released;
    });
  event.SetEvent();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 3);
}

TEST(TEventTest, EachAutoResetSignalReleasesOneWaiter) {
  TEvent event(false, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i)
    waiters.emplace_back([&] {
      event.WaitFor(INFINITE);
      ++released;
    });
  event.SetEvent();
  while (released < 1) std::this_thread::yield();
  event.SetEvent();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 2);
  EXPECT_EQ(event.WaitFor(0), wrTimeout);  // both signals were consumed
}

TEST(TCriticalSectionTest, OwnerReentersOthersWaitUntilFullyLeft) {
  TCriticalSection lock;
  auto otherThreadGetsIt = [&] {
    bool got = false;
    std::thread([&] {
      got = lock.TryEnter();
      if (got) lock.Leave();
    }).join();
    return got;
  };
  lock.Enter();
  lock.Acquire();  // re-entered by the holder, as a thread inside a tone test does
  EXPECT_TRUE(lock.TryEnter());
  EXPECT_FALSE(otherThreadGetsIt());
  lock.Leave();
  lock.Release();
  EXPECT_FALSE(otherThreadGetsIt());
  lock.Leave();
  EXPECT_TRUE(otherThreadGetsIt());
}

TEST(TCriticalSectionTest, LeaveWithoutHoldingRaises) {
  TCriticalSection lock;
  EXPECT_THROW(lock.Leave(), Exception);
  lock.Enter();
  std::thread([&] { EXPECT_THROW(lock.Leave(), Exception); }).join();
  lock.Leave();
}

TEST(TCriticalSectionTest, ExcludesOtherThreads) {
  TCriticalSection lock;
  long counter = 0;  // deliberately not atomic: only the lock protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        lock.Enter();
        ++counter;
        lock.Leave();
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
}

// A worker takes and releases the lock in a tight loop, as the sweep threads do. Once the main thread
// waits for the lock, the worker may finish at most the pass it is in before the main thread gets it.
TEST(TCriticalSectionTest, WaitingThreadIsNotStarvedByALoopingHolder) {
  TCriticalSection lock;
  std::atomic<bool> mainHasIt{false};
  std::atomic<int> passesWhileMainWaited{-1};
  std::atomic<bool> started{false};
  std::thread looper([&] {
    int passesSinceWaiter = -1;  // counting starts when the main thread is seen waiting
    while (!mainHasIt) {
      lock.Enter();
      started = true;
      if (passesSinceWaiter < 0 && lock.WaitingThreads() > 0) passesSinceWaiter = 0;
      bool mainWasIn = mainHasIt;
      lock.Leave();
      if (mainWasIn) break;
      if (passesSinceWaiter >= 0) ++passesSinceWaiter;
      passesWhileMainWaited = passesSinceWaiter;
    }
  });
  while (!started) std::this_thread::yield();
  lock.Enter();
  mainHasIt = true;
  int passes = passesWhileMainWaited;
  lock.Leave();
  looper.join();
  EXPECT_LE(passes, 1);
}

// When the holder leaves, the lock passes to the waiter whose ticket comes up, even before that waiter
// runs again (the measurement threads wait for the hardware lock this way). TryEnter by another
// thread in that moment must fail, or two threads would hold the lock. The hook holds the waiter
// there.
TEST(TCriticalSectionTest, TryEnterDoesNotTakeTheLockFromAServedWaiter) {
  TCriticalSection lock;
  TEvent waiterServed(true, false), letWaiterGoOn(true, false);
  lock.SetTicketServedHook([&] {
    waiterServed.SetEvent();
    letWaiterGoOn.WaitFor(INFINITE);
  });
  std::atomic<bool> waiterHadIt{false};
  lock.Enter();
  std::thread waiter([&] {
    lock.Enter();
    waiterHadIt = true;
    lock.Leave();
  });
  ASSERT_TRUE(WaitUntil([&] { return lock.WaitingThreads() == 1; }));
  lock.Leave();
  ASSERT_EQ(waiterServed.WaitFor(20000), wrSignaled);
  bool taken = false;
  std::thread([&] {
    taken = lock.TryEnter();
    if (taken) lock.Leave();
  }).join();
  const bool takenByLeaver = lock.TryEnter();  // the thread that just left has no claim either
  if (takenByLeaver) lock.Leave();
  letWaiterGoOn.SetEvent();
  waiter.join();
  EXPECT_FALSE(taken);
  EXPECT_FALSE(takenByLeaver);
  EXPECT_TRUE(waiterHadIt);
  EXPECT_TRUE(lock.TryEnter());  // free again once the waiter has left
  lock.Leave();
}

}  // namespace
