// Collision shapes read from fixture files, cached by exact path and copied per owner.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include "services/shp.h"
#include "services/mem.h"
#include "vfs_fixture.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own per test, so cache entries of one test never answer another.
class Shapes : public ::testing::Test {
protected:
    // Holds the files of the running test; its last part is the test's name.
    fs::path dir;
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(SKARVEL_BINARY_DIR) / "test_shp" / info->name();
        // Clears what an earlier run left, so a test starts with just the files it writes.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path p = dir / name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned. Binary mode keeps the \r\n of the whitespace test as
        // written.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    static std::string last_console_line()
    {
        // next_line is the slot after the newest line. Adding CONSOLE_LINES before the modulo
        // keeps the index valid when next_line is 0: it gives the last slot.
        return con_ring.lines[(con_ring.next_line + CONSOLE_LINES - 1) % CONSOLE_LINES];
    }
};

TEST_F(Shapes, ReadsSpheresSeparatedByAnyWhitespace)
{
    // The count comes first, then seven numbers per sphere: x, y, z, radius, friction, spring,
    // damping. Line breaks carry no meaning, so the second sphere is spread over several lines.
    const std::string path = write("two.shp",
                                   "2\n1 2 3\t0.5 0.8 1000 50\r\n"
                                   "-1.5\n0\n0.25   0.75\n0.6\n2e3 10\n");
    shape* s = shp_load(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(shp_name(s), path.c_str());
    // A null here marks the cache's own entry; copies made by shp_instance point back to their
    // entry through this field.
    EXPECT_EQ(s->cached, nullptr);
    ASSERT_EQ(s->count, 2);
    EXPECT_EQ(s->spheres, reinterpret_cast<shape_sphere*>(s + 1)); // one block: header, spheres, name
    // The name follows the last sphere, so its address depends on the count, here 2.
    EXPECT_EQ(s->name, reinterpret_cast<char*>(s->spheres + 2));
    const shape_sphere& a = s->spheres[0];
    EXPECT_FLOAT_EQ(a.x, 1);
    EXPECT_FLOAT_EQ(a.y, 2);
    EXPECT_FLOAT_EQ(a.z, 3);
    EXPECT_FLOAT_EQ(a.radius, 0.5f);
    EXPECT_FLOAT_EQ(a.friction, 0.8f);
    EXPECT_FLOAT_EQ(a.spring, 1000);
    EXPECT_FLOAT_EQ(a.damping, 50);
    const shape_sphere& b = s->spheres[1];
    EXPECT_FLOAT_EQ(b.x, -1.5f);
    EXPECT_FLOAT_EQ(b.z, 0.25f);
    EXPECT_FLOAT_EQ(b.radius, 0.75f);
    EXPECT_FLOAT_EQ(b.spring, 2000);
    EXPECT_FLOAT_EQ(b.damping, 10);
    // sqrt(14) + 0.5 beats 1.5207 + 0.75
    EXPECT_FLOAT_EQ(shp_radius(s), static_cast<float>(std::sqrt(14.0) + 0.5));
}

TEST_F(Shapes, BoundingRadiusAndEmptyShape)
{
    shape* one = shp_load(write("one.shp", "1 3 4 0 1 0.5 1 1").c_str());
    ASSERT_NE(one, nullptr);
    // The centre (3, 4, 0) is 5 from the origin, and the sphere's radius adds 1.
    EXPECT_EQ(shp_radius(one), 6.0f);
    shape* none = shp_load(write("none.shp", "0\n").c_str());
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->count, 0);
    EXPECT_EQ(shp_radius(none), 0.0f);
    // Reading stops after the announced spheres, so whatever follows in the file does no harm.
    shape* extra = shp_load(write("extra.shp", "1 0 0 0 2 1 1 1   9 9 9 junk").c_str());
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->count, 1);
    EXPECT_EQ(shp_radius(extra), 2.0f);
}

TEST_F(Shapes, CachedByExactPath)
{
    const std::string path = write("box.shp", "1 0 0 0 1 1 1 1");
    // The pointer belongs to the cache and is shared by later loads of this path, so the tests do
    // not free it.
    shape* first = shp_load(path.c_str());
    ASSERT_NE(first, nullptr);
    write("box.shp", "1 0 0 0 5 1 1 1"); // a path read once is never read again
    EXPECT_EQ(shp_load(path.c_str()), first);
    EXPECT_EQ(shp_radius(shp_load(path.c_str())), 1.0f);

    // another spelling of the same file is another entry, read anew
    const std::string other = (dir / "." / "box.shp").string();
    // The "." stays in the path text because fs::path does not normalise it. The new entry
    // therefore sees the rewritten file with radius 5, while the old entry still has radius 1.
    shape* second = shp_load(other.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(shp_radius(second), 5.0f);
    EXPECT_STREQ(shp_name(second), other.c_str());

    // letter case counts
    const std::string upper = write("BOX.shp", "1 0 0 0 3 1 1 1");
    shape* third = shp_load(upper.c_str());
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, first);
    EXPECT_EQ(shp_radius(third), 3.0f);
}

TEST_F(Shapes, InstancesArePrivateCopies)
{
    // The second sphere starts at (0, 2, 0) with spring 5, the values checked below after the
    // first copy has been changed.
    const std::string path = write("frame.shp", "2  1 0 0 0.5 1 2 3  0 2 0 0.25 4 5 6");
    shape* a = shp_instance(path.c_str());
    shape* b = shp_instance(path.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    shape* cached = shp_load(path.c_str());
    EXPECT_NE(a, b);
    EXPECT_NE(a, cached);
    // Both copies refer to the same entry, the one a plain load of the path returns.
    EXPECT_EQ(a->cached, cached);
    EXPECT_EQ(b->cached, cached);
    EXPECT_EQ(a->spheres, reinterpret_cast<shape_sphere*>(a + 1));
    EXPECT_EQ(a->name, reinterpret_cast<char*>(a->spheres + 2));
    EXPECT_STREQ(shp_name(a), path.c_str());
    EXPECT_EQ(shp_radius(a), shp_radius(cached));
    EXPECT_EQ(a->count, 2);

    a->spheres[1].x = 100; // the contact code moves a copy's spheres
    a->spheres[1].y = -7;
    EXPECT_EQ(b->spheres[1].x, 0.0f);
    EXPECT_EQ(cached->spheres[1].x, 0.0f);
    EXPECT_EQ(cached->spheres[1].y, 2.0f);
    EXPECT_EQ(b->spheres[1].spring, 5.0f);
    // Header, spheres and name share one block, so nothing inside the copy is freed separately.
    // The cached entry stays.
    free(a); // one free releases a copy
    free(b);
}

TEST_F(Shapes, MissingFileIsNullSilently)
{
    // An unchanged write position shows that neither call printed a line.
    const int32_t before = con_ring.next_line;
    EXPECT_EQ(shp_load((dir / "absent.shp").string().c_str()), nullptr);
    EXPECT_EQ(shp_instance((dir / "absent.shp").string().c_str()), nullptr);
    EXPECT_EQ(con_ring.next_line, before);
}

TEST_F(Shapes, ShortFileIsRefusedAndReadAgainLater)
{
    // Two spheres need 14 numbers after the count, and this file has 12.
    const std::string path = write("short.shp", "2 1 2 3 0.5 1 1 1  4 5 6 0.5 1");
    EXPECT_EQ(shp_load(path.c_str()), nullptr);
    EXPECT_NE(last_console_line().find("short.shp"), std::string::npos);
    // Completes the same path. A remembered failure would make the next load return null again.
    write("short.shp", "2 1 2 3 0.5 1 1 1  4 5 6 0.5 1 1 1");
    shape* s = shp_load(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 2);
}

TEST_F(Shapes, BadCountsAreRefusedWithAWarning)
{
    // Covers missing, non-numeric, negative and huge counts, a count larger than the data, a word
    // in place of a number, and a sphere one number short.
    const char* bad[] = {"",
                         "   \n",
                         "x 1 2 3",
                         "-1 0 0 0 1 1 1 1",
                         "-2147483648",
                         "2147483647 0 0 0 1 1 1 1",
                         "100000000",
                         "3 1 2 3 0.5 1 1 1",
                         "1 1 2 nan? 0.5 1 1 1",
                         "1 1 2 3 0.5 1 1"};
    int n = 0;
    for (const char* text : bad) {
        // A name per case lets the warning be matched to its own file.
        const std::string name = "bad" + std::to_string(n++) + ".shp";
        const int32_t before = con_ring.next_line;
        EXPECT_EQ(shp_load(write(name, text).c_str()), nullptr) << text;
        EXPECT_NE(con_ring.next_line, before) << text;
        EXPECT_NE(last_console_line().find(name), std::string::npos) << text;
        // Making a copy goes through the same refusal even though the file exists.
        EXPECT_EQ(shp_instance((dir / name).string().c_str()), nullptr) << text;
    }
}

using ShapeNames = VfsRoot;

TEST_F(ShapeNames, DataNamesFromFoldersAndArchives)
{
    write_file(home + "shp_names/frame.shp", "1 0 1 0 0.5 1 1 1");
    // One name comes from a plain file and the other from an archive under a different root, but
    // both are asked for in the same "@" form.
    write_kaf(second + "shapes.kaf", {{"shp_names/startgate.shp", "2 0 0 0 1 1 1 1  0 0 4 1 1 1 1"}});
    shape* frame = shp_instance("@shp_names/frame.shp");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(shp_radius(frame), 1.5f);
    EXPECT_STREQ(shp_name(frame), "@shp_names/frame.shp");
    shape* gate = shp_instance("@shp_names/startgate.shp");
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->count, 2);
    // The farther sphere decides: its centre is 4 away and its radius is 1.
    EXPECT_EQ(shp_radius(gate), 5.0f);
    EXPECT_EQ(gate->cached, shp_load("@shp_names/startgate.shp"));

    // the file layer finds another spelling, but the cache keeps it apart
    shape* other = shp_load("@shp_names/Frame.shp");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, frame->cached);
    EXPECT_STREQ(shp_name(other), "@shp_names/Frame.shp");
    EXPECT_EQ(shp_load("@shp_names/absent.shp"), nullptr);
    free(frame);
    free(gate);
}

} // namespace
