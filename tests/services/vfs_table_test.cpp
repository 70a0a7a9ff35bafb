/*
 * Checks the table of data files that the file layer builds from loose files in the search folders
 * and from members of .kaf archives. A test first lays out files under the fixture's folders and
 * then queries. The first query builds the table and later files are not seen, so everything has
 * to be written before it. listed() shows the names and entries_named() the entries behind one
 * name.
 */
#include "vfs_fixture.h"

#include <cstring>

using VfsTable = VfsRoot;

// The list ends with a null pointer. A name held by several sources appears in it once, while the
// table keeps an entry for each.
static std::vector<std::string> listed()
{
    std::vector<std::string> out;
    for (const char* const* n = vfs_list(); *n; n++) out.push_back(*n);
    return out;
}

// Compares case exactly, unlike vfs_lookup, and keeps the table's order, so the entry with the
// lower source number comes first.
static std::vector<const vfs_entry*> entries_named(const char* name)
{
    std::vector<const vfs_entry*> out;
    for (int32_t i = 0; i < vfs_entry_count(); i++)
        if (!strcmp(vfs_entry_at(i)->name, name)) out.push_back(vfs_entry_at(i));
    return out;
}

TEST_F(VfsTable, LooseFilesAndArchivesInOneSortedTable)
{
    write_file(home + "config", "home");
    write_file(second + "tracks/x/terrain.hf", "loose");
    write_file(second + "config", "second");
    // b.kaf is written before a.kaf, so a.kaf getting source 2 shows that the order of writing
    // does not count.
    write_kaf(second + "b.kaf", {{"shared", "from b"}});
    write_kaf(second + "a.kaf", {{"models/bike.zm", "0123456789"}, {"shared", "from a"}});

    EXPECT_EQ(
        listed(),
        (std::vector<std::string>{"a.kaf", "b.kaf", "config", "models/bike.zm", "shared", "tracks/x/terrain.hf"}));
    auto config = entries_named("config");
    ASSERT_EQ(config.size(), 2u);
    EXPECT_EQ(config[0]->source, 0);
    EXPECT_EQ(config[1]->source, 1);
    EXPECT_EQ(std::string(config[1]->path), second + "config");

    // Archives are numbered in name order after the two search folders.
    auto shared = entries_named("shared");
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0]->source, 2);
    EXPECT_EQ(std::string(shared[0]->path), second + "a.kaf");
    EXPECT_EQ(shared[1]->source, 3);

    auto bike = entries_named("models/bike.zm");
    ASSERT_EQ(bike.size(), 1u);
    std::string directory = "10 models/bike.zm\n6 shared\n-\n";
    // Offsets count from the start of the archive file. The directory takes 18 + 9 + 2 = 29 bytes,
    // so the bike is at 29 and "shared" follows its 10 bytes at 39.
    EXPECT_EQ(bike[0]->offset, (int64_t)directory.size());
    EXPECT_EQ(bike[0]->size, 10);
    EXPECT_EQ(shared[0]->offset, (int64_t)directory.size() + 10);
    EXPECT_EQ(read_file(second + "a.kaf").substr((size_t)shared[0]->offset, 6), "from a");
}

TEST_F(VfsTable, DirectoryLines)
{
    write_file(second + "a.kaf", "-\n"); // no member, still counted
    write_file(second + "b.kaf", "12 a//b/c\n-\n123456789012");
    write_file(second + ".kaf", "1 dot\n-\nx");    // not an archive
    write_file(second + "X.KAF", "1 upper\n-\nx"); // not an archive either
    auto abc = entries_named("a/b/c");
    ASSERT_EQ(abc.size(), 1u);
    EXPECT_EQ(abc[0]->size, 12);
    // The memberless a.kaf still takes number 2, which leaves 3 for b.kaf.
    EXPECT_EQ(abc[0]->source, 3);
    EXPECT_TRUE(entries_named("dot").empty());
    EXPECT_TRUE(entries_named("upper").empty());
}

TEST_F(VfsTable, DamagedArchivesAreDroppedWhole)
{
    // Each damaged archive starts with a sound "3 one" line, so any entry called "one" would show
    // that an archive was kept in part. In pastend.kaf, for example, 100 bytes are claimed and
    // only 3 follow the directory.
    struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"control.kaf", "3 good\n-\nabc"}, // sound: kept
        {"nonewline.kaf", "3 one\n3 two"},
        {"noend.kaf", "3 one\n3 two\n"},
        {"negative.kaf", "3 one\n-5 two\n-\nabc"},
        {"pastend.kaf", "3 one\n100 two\n-\nabc"},
        {"garbage.kaf", "3 one\nhello\n-\nabc"},
        {"huge.kaf", "3 one\n99999999999999999999999 two\n-\nabc"},
        {"longline.kaf", "3 one\n1 " + std::string(1100, 'n') + "\n-\nabcd"},
    };
    for (const auto& c : cases) write_file(second + c.name, c.bytes);
    EXPECT_EQ(entries_named("good").size(), 1u);
    EXPECT_TRUE(entries_named("one").empty());
    EXPECT_TRUE(entries_named("two").empty());
    EXPECT_NE(last_console_line().find("Warning: archive"), std::string::npos);
}

TEST_F(VfsTable, MembersPastFourGibibytesKeepTheirOffsets)
{
    // A sparse archive: offsets and sizes beyond 32 bits are stored as they are.
    std::string directory = "5000000000 big\n4 tail\n-\n";
    write_file(second + "big.kaf", directory);
    // Growing the file leaves a hole instead of writing 5 GB. The directory is 24 bytes, so "tail"
    // starts at 5000000024, beyond the 4294967296 that 32 bits can count.
    std::filesystem::resize_file(second + "big.kaf", directory.size() + 5000000004ull);
    auto tail = entries_named("tail");
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_EQ(tail[0]->offset, (int64_t)directory.size() + 5000000000ll);
    EXPECT_EQ(entries_named("big")[0]->size, 5000000000ll);
}

TEST_F(VfsTable, SymbolicLinkLoopsEndAndDepthIsCapped)
{
    write_file(second + "sub/file", "x");
    // Both links lead back to the search folder, one by full path and one through "..". Following
    // either would list the same files again under ever longer names.
    std::filesystem::create_directory_symlink(second, second + "sub/loop");
    std::filesystem::create_directory_symlink("..", second + "sub/up");
    std::string deep = "deep";
    for (int i = 0; i < 40; i++) deep += "/d";
    write_file(second + deep + "/bottom", "x");
    write_file(second + "deep/d/d/shallow", "x");

    EXPECT_EQ(entries_named("sub/file").size(), 1u);
    for (int32_t i = 0; i < vfs_entry_count(); i++) {
        std::string name = vfs_entry_at(i)->name;
        EXPECT_EQ(name.find("loop"), std::string::npos) << name;
        EXPECT_EQ(name.find("up/"), std::string::npos) << name;
    }
    // Three folders down is still listed and 41 down is not, so the cap drops the deep part and
    // not the whole branch.
    EXPECT_EQ(entries_named("deep/d/d/shallow").size(), 1u);
    EXPECT_TRUE(entries_named((deep + "/bottom").c_str()).empty());
}

TEST_F(VfsTable, LinkedFolderOutsideIsScanned)
{
    // The target lies outside the search folders, yet its file is listed under the link's name:
    // only links that loop back are left out.
    write_file(root + "/elsewhere/skin.png", "x");
    std::filesystem::create_directory_symlink(root + "/elsewhere", second + "skins");
    EXPECT_EQ(entries_named("skins/skin.png").size(), 1u);
}

TEST_F(VfsTable, LookupIgnoresCaseAndFindsGzipForms)
{
    write_file(second + "Tracks/Foo/terrain.hf", "loose");
    write_kaf(second + "a.kaf", {{"tracks/bar/terrain.hf.gz", "zz"}, {"tracks/baz/terrain.hf", "p"}});
    int gzip = -1;
    const vfs_entry* e = vfs_lookup("tracks/foo/TERRAIN.HF", &gzip);
    ASSERT_TRUE(e);
    EXPECT_EQ(gzip, 0);
    EXPECT_STREQ(e->name, "Tracks/Foo/terrain.hf");
    e = vfs_lookup("Tracks/Bar/terrain.hf", &gzip);
    ASSERT_TRUE(e);
    EXPECT_EQ(gzip, 1);
    EXPECT_STREQ(e->name, "tracks/bar/terrain.hf.gz");
    EXPECT_EQ(vfs_lookup("tracks/none", &gzip), nullptr);
    // Only a ".gz" ending may be missing from the asked name; leaving out ".hf" finds nothing.
    EXPECT_EQ(vfs_lookup("tracks/baz/terrain", &gzip), nullptr);
}

TEST_F(VfsTable, BuiltOnce)
{
    write_file(home + "early", "x");
    EXPECT_EQ(entries_named("early").size(), 1u);
    write_file(home + "late", "x");
    EXPECT_TRUE(entries_named("late").empty());
}
