// Clock, sleep, mutexes, the growable array and pages handed back.
#include "tests/platform/test_support.h"
#include "platform/vexa_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

TEST_F(PlatformState, TimeSplitsMillisecondClock)
{
    vexa_set_clock(fake_clock);
    fake_ms = 3725500;
    int32_t s = -1, us = -1;
    EXPECT_EQ(1, vexa_get_time(&s, &us));
    EXPECT_EQ(3725, s);
    EXPECT_EQ(500000, us);
    fake_ms = 4294967295u; // the top of the counter still splits without sign trouble
    vexa_get_time(&s, &us);
    EXPECT_EQ(4294967, s);
    EXPECT_EQ(295000, us);
}

TEST_F(PlatformState, SdlClockIsMonotonicWholeMilliseconds)
{
    int32_t s0, us0, s1, us1;
    vexa_get_time(&s0, &us0);
    vexa_get_time(&s1, &us1);
    EXPECT_EQ(0, us0 % 1000);
    EXPECT_GE((int64_t)s1 * 1000000 + us1, (int64_t)s0 * 1000000 + us0);
}

// Sleep waits until the clock has passed the whole duration (a lower bound, not a speed).
TEST_F(PlatformState, SleepLastsAtLeastItsDuration)
{
    const int32_t cases[][2] = {{0, 500}, {0, 1000}, {0, 2500}, {0, 20000}};
    for (const auto& c : cases) {
        int32_t s0, us0, s1, us1;
        vexa_get_time(&s0, &us0);
        vexa_sleep(c[0], c[1]);
        vexa_get_time(&s1, &us1);
        int64_t waited = ((int64_t)s1 - s0) * 1000000 + (us1 - us0);
        EXPECT_GE(waited, (int64_t)c[0] * 1000000 + c[1]) << c[1];
    }
}

TEST_F(PlatformState, SleepYieldsUntilInjectedClockReachesEnd)
{
    // The clock moves only when read: sleep(0, 500) must keep reading it until it has passed 0.5 ms.
    static std::atomic<uint32_t> reads{0};
    reads = 0;
    vexa_set_clock([]() -> uint32_t { return 1000 + reads++ / 3; });
    vexa_sleep(0, 500);
    vexa_set_clock(nullptr);
    EXPECT_GE(reads.load(), 4u); // 1000 ms at the start; 1001 ms is the first reading past the end
}

TEST(PlatformMutex, IsRecursiveAndExcludesOtherThreads)
{
    vexa_mutex* m = vexa_mutex_create();
    ASSERT_TRUE(m);
    EXPECT_EQ(1, vexa_mutex_lock(m));
    EXPECT_EQ(1, vexa_mutex_lock(m));
    std::atomic<int> other{0};
    std::thread t([&] {
        vexa_mutex_lock(m);
        other = 1;
        vexa_mutex_unlock(m);
    });
    vexa_mutex_unlock(m);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(0, other.load()); // still held once
    vexa_mutex_unlock(m);
    t.join();
    EXPECT_EQ(1, other.load());
    vexa_mutex_close(m);
}

TEST(PlatformArray, GrowsFromSixteenByDoublingAndZeroesNullElements)
{
    grow_array a = {nullptr, 0, 0, (int32_t)sizeof(int32_t)};
    for (int32_t i = 0; i < 40; ++i) {
        ASSERT_EQ(1, vexa_array_push(&a, i == 7 ? nullptr : &i));
        EXPECT_EQ(i < 16 ? 16 : i < 32 ? 32 : 64, a.capacity) << i;
    }
    EXPECT_EQ(40, a.count);
    const int32_t* v = (const int32_t*)a.data;
    EXPECT_EQ(0, v[7]);
    EXPECT_EQ(39, v[39]);
    EXPECT_EQ(16, v[16]);
    free(a.data);
}

// Only the pages wholly inside the range leave memory; bytes of the pages it cuts into are kept.
TEST(PlatformPages, OnlyWholePagesInsideTheRangeAreReleased)
{
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    struct row {
        size_t offset, bytes; // in bytes from the start of a 4-page block
        bool released[4];
    } rows[] = {
        {0, 4 * page, {true, true, true, true}},        {page, 2 * page, {false, true, true, false}},
        {1, 3 * page - 2, {false, true, false, false}}, // cuts into pages 0 and 2
        {page / 2, page, {false, false, false, false}}, // within two pages, neither whole
        {page, page - 1, {false, false, false, false}}, // one byte short of a page
        {2 * page, 0, {false, false, false, false}},
    };
    for (const row& r : rows) {
        uint8_t* block = (uint8_t*)mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(block, MAP_FAILED);
        std::memset(block, 0xab, 4 * page);
        vexa_release_pages(block + r.offset, r.bytes);
        unsigned char resident[4] = {};
        ASSERT_EQ(mincore(block, 4 * page, resident), 0);
        for (int i = 0; i < 4; i++) {
            SCOPED_TRACE("offset " + std::to_string(r.offset) + " bytes " + std::to_string(r.bytes) + " page " +
                         std::to_string(i));
            EXPECT_EQ((resident[i] & 1) == 0, r.released[i]);
            // A page kept holds what was written; a released one of anonymous memory reads as zero.
            const uint8_t* p = block + i * page;
            EXPECT_EQ(p[0], r.released[i] ? 0 : 0xab);
            EXPECT_EQ(p[page - 1], r.released[i] ? 0 : 0xab);
        }
        munmap(block, 4 * page);
    }
    vexa_release_pages(nullptr, 4 * page); // nothing to release
}

} // namespace
