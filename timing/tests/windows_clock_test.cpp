// SPDX-License-Identifier: MIT
// The clock that tavrix_timing.exe times the inversions with, on Windows:
// clock() ticks CLOCKS_PER_SEC = 1000 times a second, and it counts the
// process's elapsed time (so a stand-in library that sleeps shows in it).
// The rate is checked against the performance counter over a sleep, with a
// wide margin: this is a check of the unit, not of the speed.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Clock, TicksAThousandTimesASecond) { EXPECT_EQ(CLOCKS_PER_SEC, 1000); }

TEST(Clock, CountsElapsedTimeAtItsStatedRate) {
  LARGE_INTEGER frequency, counter_start, counter_stop;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  const std::clock_t clock_start = std::clock();
  QueryPerformanceCounter(&counter_start);
  Sleep(300);
  const std::clock_t clock_stop = std::clock();
  QueryPerformanceCounter(&counter_stop);
  ASSERT_NE(clock_start, static_cast<std::clock_t>(-1));
  const double seconds = static_cast<double>(counter_stop.QuadPart - counter_start.QuadPart) /
                         static_cast<double>(frequency.QuadPart);
  const double ticks = static_cast<double>(clock_stop - clock_start);
  ASSERT_GT(seconds, 0.25);
  const double ticks_per_second = ticks / seconds;
  EXPECT_GT(ticks_per_second, 0.5 * CLOCKS_PER_SEC) << ticks << " ticks in " << seconds << " s";
  EXPECT_LT(ticks_per_second, 2.0 * CLOCKS_PER_SEC) << ticks << " ticks in " << seconds << " s";
}

}  // namespace
