/*
 * Checks allocation, console messages, string interning and heap sort at their limits. The console
 * tests share the global con_ring, so each test that looks at it clears it first with reset_ring.
 * The out-of-memory and log file tests run in child processes, because the first ends the process
 * and the second needs a log that has not been opened yet. The sort is compared with std::sort on
 * the same data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/mem.h"

namespace {

// All zero bytes means empty lines, the next line at slot 0 and no recent messages.
void reset_ring() { memset(&con_ring, 0, sizeof con_ring); }

TEST(MemAlloc, ZeroBytesGivesARealBlock)
{
    // The C library may return null for a request of 0 bytes, so callers that treat null as
    // failure depend on mem_alloc avoiding that.
    void* p = mem_alloc(0);
    ASSERT_NE(p, nullptr);
    static_cast<char*>(p)[0] = 1; // at least one byte is usable
    free(p);
}

TEST(MemAllocDeathTest, ImpossibleSizeTakesTheFatalPath)
{
    // The size can never be satisfied. The call has to end the process with status 1 and a message
    // rather than return null.
    EXPECT_EXIT(mem_alloc(SIZE_MAX), testing::ExitedWithCode(1), "Out of virtual memory");
}

TEST(ConPrint, WrapsAfterThousandLines)
{
    reset_ring();
    char text[32];
    for (int i = 0; i < 1000; i++) {
        snprintf(text, sizeof text, "line %d", i);
        con_print(text);
    }
    EXPECT_STREQ(con_ring.lines[999], "line 999");
    // Messages 0 to 999 fill every slot, and the index wraps to 0. The next message then replaces
    // the oldest line, leaving slot 1 as it was.
    EXPECT_EQ(con_ring.next_line, 0);
    con_print("line 1000");
    EXPECT_STREQ(con_ring.lines[0], "line 1000");
    EXPECT_STREQ(con_ring.lines[1], "line 1");
    EXPECT_EQ(con_ring.next_line, 1);
}

TEST(ConPrint, RecentCountStopsAtFiveAndOverlayFollowsTheClock)
{
    reset_ring();
    clock_seconds = 12.5;
    for (int i = 0; i < 6; i++) con_print("x");
    EXPECT_EQ(con_ring.recent_count, 5);
    // Each message keeps the overlay up for two seconds from the current clock: 12.5 + 2 = 14.5.
    // The clock is global, so it is set back afterwards.
    EXPECT_DOUBLE_EQ(con_ring.overlay_until, 14.5);
    clock_seconds = 0.0;
}

TEST(ConPrint, RingKeepsFirst127Characters)
{
    reset_ring();
    std::string longer(200, 'a');
    // The markers sit on both sides of the cut: index 126 is the last character kept, and index
    // 127 is dropped in favour of the terminating zero.
    longer[126] = 'b';
    longer[127] = 'c';
    con_print(longer.c_str());
    EXPECT_EQ(strlen(con_ring.lines[0]), 127u);
    EXPECT_EQ(con_ring.lines[0][126], 'b');
}

TEST(ConPrint, TrailingNewlineIsKeptInTheRing)
{
    reset_ring();
    con_print("done\n");
    EXPECT_STREQ(con_ring.lines[0], "done\n");
    con_print("");
    EXPECT_STREQ(con_ring.lines[1], "");
}

TEST(StrIntern, OnePointerPerDistinctString)
{
    std::vector<std::string> texts;
    for (int i = 0; i < 100; i++) // well past the first capacity of 16
        texts.push_back("name" + std::to_string(i));
    // The pointers are collected while the table grows and looked up again afterwards, so growth
    // must not move strings already handed out.
    std::vector<const char*> first;
    for (auto& t : texts) first.push_back(str_intern(t.c_str()));
    for (size_t i = 0; i < texts.size(); i++) {
        std::string copy = texts[i]; // equal text at another address
        EXPECT_EQ(str_intern(copy.c_str()), first[i]);
        EXPECT_STREQ(first[i], texts[i].c_str());
    }
    EXPECT_NE(str_intern("Name1"), str_intern("name1"));
}

// Gives an empty string when the file cannot be opened. Binary mode keeps the newlines exactly as
// they were written.
std::string read_whole(const char* path)
{
    std::string out;
    if (FILE* f = fopen(path, "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
        fclose(f);
    }
    return out;
}

// The log is opened by its first message, so this runs in a freshly started test process.
TEST(ConPrintDeathTest, LogGetsWholeTextWithOneNewline)
{
    // This style starts the test program anew for the child, so messages printed by earlier tests
    // cannot have opened the log before the variable is set.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string path = testing::TempDir() + "con_print_log.txt";
    // The log must hold all 200 characters, although the ring cuts at 127. A bracket directly
    // after "done" and its newline shows that no second newline was added, and an empty message
    // still gets its own line. The log is closed before it is read, and the exit status carries
    // the result to the parent.
    EXPECT_EXIT(
        {
            setenv("VEXA_LOGFILE", path.c_str(), 1);
            std::string longer(200, 'a');
            con_print(longer.c_str());
            con_print("done\n");
            con_print("");
            vexa_log_close();
            std::string log = read_whole(path.c_str());
            bool ok = log.find("] " + longer + "\n") != std::string::npos &&
                log.find("] done\n[") != std::string::npos && log.size() > 2 &&
                log.compare(log.size() - 3, 3, "] \n") == 0;
            fprintf(stderr, "%s", ok ? "log ok" : log.c_str());
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "log ok");
    remove(path.c_str());
}

// The tag records the starting position, which tells items with equal keys apart. Elements must be
// moved as whole blocks of sizeof(item) bytes, including the padding.
struct item {
    int32_t key;
    int32_t tag;
    char pad[5];
};

int compare_items(const void* a, const void* b)
{
    int32_t x = static_cast<const item*>(a)->key, y = static_cast<const item*>(b)->key;
    // Comparing instead of subtracting avoids overflow for keys far apart.
    return x < y ? -1 : x > y;
}

int compare_never(const void*, const void*)
{
    // A non-fatal failure is used because the fatal macros need a function that returns void.
    ADD_FAILURE() << "compare called";
    return 0;
}

TEST(HeapSort, MatchesReferenceWithManyEqualKeys)
{
    std::mt19937 random(1234);
    for (size_t n : {2u, 3u, 7u, 64u, 1000u, 4097u}) {
        // One key makes all elements equal, while 3 and 50 mix ties with real ordering. The fixed
        // seed makes a failure repeatable.
        for (int keys : {1, 3, 50}) {
            std::vector<item> v(n);
            for (size_t i = 0; i < n; i++) v[i] = {static_cast<int32_t>(random() % keys), static_cast<int32_t>(i), {}};
            std::vector<item> ref = v;
            util_heapsort(v.data(), n, sizeof(item), compare_items);
            std::sort(ref.begin(), ref.end(),
                      [](const item& a, const item& b) { return a.key < b.key || (a.key == b.key && a.tag < b.tag); });
            // Only the keys are compared, since heap sort may leave equal keys in a different
            // order from the reference.
            for (size_t i = 0; i < n; i++) ASSERT_EQ(v[i].key, ref[i].key) << "n=" << n << " i=" << i;
            // every element still there exactly once
            std::sort(v.begin(), v.end(), [](const item& a, const item& b) { return a.tag < b.tag; });
            for (size_t i = 0; i < n; i++) ASSERT_EQ(v[i].tag, static_cast<int32_t>(i));
        }
    }
}

TEST(HeapSort, ZeroOrOneElementNeverCompares)
{
    item one = {5, 1, {}};
    util_heapsort(&one, 1, sizeof one, compare_never);
    // With a count of 0 the null array must not be touched.
    util_heapsort(nullptr, 0, sizeof one, compare_never);
    EXPECT_EQ(one.key, 5);
}

} // namespace
