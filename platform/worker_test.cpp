// The worker: jobs in the order handed over, one at a time, their effects seen after Wait, and
// the last job done before the worker goes.
#include "platform/worker.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Worker, RunsJobsInOrderOneAtATimeAndWaitSeesWhatTheyDid) {
  std::vector<int> done;
  int running = 0, most = 0;
  {
    platform::Worker worker;
    for (int k = 0; k < 200; ++k) {
      worker.Run([&, k] {
        most = std::max(most, ++running);
        done.push_back(k);
        --running;
      });
      if (k % 50 == 49) {
        worker.Wait();
        EXPECT_EQ(done.size(), static_cast<std::size_t>(k + 1));
      }
    }
    worker.Run([&] { done.push_back(-1); });
  }  // the last job ends before the worker goes
  ASSERT_EQ(done.size(), 201u);
  for (int k = 0; k < 200; ++k) EXPECT_EQ(done[static_cast<std::size_t>(k)], k);
  EXPECT_EQ(done.back(), -1);
  EXPECT_EQ(most, 1);
}

}  // namespace
