/*
 * Runs the vf stream layer against real folders, archives and gzip data, and checks which bytes
 * come back or land on disk. Tests lay out files with write_file and write_kaf, go through the
 * layer with slurp and write_data, then compare what read_file finds. Names that begin with '@'
 * are resolved in the home folder, the second folder and the archives, while the others are plain
 * paths. Order matters inside a test: archives are written before the first lookup, and console
 * warnings are checked right after the lookup that caused them.
 */
#include "vfs_fixture.h"

#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <zlib.h>

#include "services/vf.h"

namespace {

// Compresses in a single deflate call, which works because the output buffer is sized up front for
// the worst case. With less room, Z_FINISH would not return Z_STREAM_END.
std::string gzipped(const std::string& data)
{
    // Zeroed fields matter: deflateInit2 reads zalloc, zfree and opaque, and null there selects
    // zlib's default allocator.
    z_stream z = {};
    // 31 is 15 window bits plus 16, which makes zlib write a gzip header and trailer instead of
    // its own format.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = (Bytef*)data.data();
    z.avail_in = (uInt)data.size();
    z.next_out = (Bytef*)out.data();
    z.avail_out = (uInt)out.size();
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // Cuts the worst-case buffer down to the bytes produced; leftover zeros would otherwise follow
    // the gzip trailer.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The whole content of a data file, or "<none>" when it does not open.
std::string slurp(const char* name)
{
    // A file that opens but is empty gives "", so a failed open stays distinct from empty content.
    vf_stream* s = vf_open(name, "rb");
    if (!s) return "<none>";
    std::string out;
    // The result is kept as an int until after the test, so that a byte of 0xFF is not mistaken
    // for the negative end mark.
    for (int c; (c = vf_getc(s)) >= 0;) out += (char)c;
    vf_close(s);
    return out;
}

// False means either a refused open or a short write. The mode is passed through unchanged, which
// lets BackupMode use "~wb".
bool write_data(const char* name, const std::string& data, const char* mode = "wb")
{
    vf_stream* s = vf_open(name, mode);
    if (!s) return false;
    bool ok = vf_write(s, data.data(), (int64_t)data.size()) == (int64_t)data.size();
    vf_close(s);
    return ok;
}

} // namespace

using VfOpen = VfsRoot;

TEST_F(VfOpen, ReadingOrder)
{
    // Loose files in list order, then the table: archives by name, whatever folder holds them.
    write_file(home + "both", "home");
    write_file(second + "both", "second");
    // The loose copy sits in the second folder and its rival in an archive in the home folder, so
    // a loose file must win even from the later folder.
    write_file(second + "loosewins", "loose");
    write_kaf(home + "z.kaf", {{"both", "z"}, {"loosewins", "z"}, {"m", "from z"}, {"onlyz", "zz"}});
    // "m" is in both archives. Going by folder would give "from z", since z.kaf is in the home
    // folder; going by archive name gives "from a".
    write_kaf(second + "a.kaf", {{"m", "from a"}});
    EXPECT_EQ(slurp("@both"), "home");
    EXPECT_EQ(slurp("@loosewins"), "loose");
    EXPECT_EQ(slurp("@m"), "from a");
    EXPECT_EQ(slurp("@onlyz"), "zz");
    EXPECT_EQ(slurp("@missing"), "<none>");
}

TEST_F(VfOpen, MemberWindowEndsAtItsSize)
{
    // A second member gives a read past the first something to deliver: asking for 100 bytes must
    // still return 10 and no part of "NEXT".
    write_kaf(second + "a.kaf", {{"ten", "0123456789"}, {"next", "NEXT"}});
    vf_stream* s = vf_open("@ten", "rb");
    ASSERT_TRUE(s);
    char buffer[100];
    EXPECT_EQ(vf_read(s, buffer, 100), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(vf_getc(s), -1);
    vf_close(s);
}

TEST_F(VfOpen, GzipForms)
{
    std::string text(5000, 0);
    for (size_t i = 0; i < text.size(); i++) text[i] = (char)('a' + i % 26);
    write_file(home + "x.gz", gzipped(text));
    // "plain" exists both as it is and with ".gz", so the exact name must win. The terrain member
    // exists only compressed and is asked for without the suffix and in another case.
    write_kaf(second + "a.kaf",
              {{"tracks/foo/terrain.hf.gz", gzipped("member text")},
               {"plain", "plain member"},
               {"plain.gz", gzipped("compressed member")}});
    EXPECT_EQ(slurp("@x"), text);
    EXPECT_EQ(slurp("@Tracks/Foo/terrain.hf"), "member text");
    EXPECT_EQ(slurp("@plain"), "plain member");
    // The ".gz" name matches but the data has no gzip header, so the open itself must fail instead
    // of handing out the raw text.
    write_file(second + "bad.gz", "not gzip at all");
    EXPECT_EQ(slurp("@bad"), "<none>");
}

TEST_F(VfOpen, OnlyRegularFilesOpenForReading)
{
    // Names from shared track files are real paths: a folder, a FIFO without a writer or a device
    // must fail at once (no blocking, no device read) the way a missing file fails.
    std::filesystem::create_directories(root + "/folder");
    // A blocking open of a FIFO for reading waits for a writer, so a wrong open would hang the
    // test here rather than fail an expectation.
    ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0600), 0);
    write_file(root + "/plain", "ok");
    for (std::string path : {root + "/folder", root + "/fifo", std::string("/dev/zero"), std::string("/dev/stdin")})
        EXPECT_EQ(slurp(path.c_str()), "<none>") << path;
    // The same kind of absolute path with a regular file behind it must open, which shows that the
    // refusals above come from the file type.
    EXPECT_EQ(slurp((root + "/plain").c_str()), "ok");
    // A FIFO named with ".gz" behind it takes the same path.
    ASSERT_EQ(mkfifo((root + "/pipe.gz").c_str(), 0600), 0);
    EXPECT_EQ(slurp((root + "/pipe").c_str()), "<none>");
}

TEST_F(VfOpen, BytesLeftBoundWhatAStreamCanStillDeliver)
{
    write_file(home + "ten", "0123456789");
    // The member after it makes the archive hold more than the six bytes that belong to the
    // window.
    write_kaf(second + "a.kaf", {{"member", "abcdef"}, {"after", "XYZ"}});
    std::string text(100000, 'q');
    write_file(home + "big.gz", gzipped(text));
    vf_stream* s = vf_open("@ten", "rb");
    ASSERT_TRUE(s);
    EXPECT_EQ(vf_bytes_left(s), 10);
    vf_getc(s);
    EXPECT_EQ(vf_bytes_left(s), 9);
    vf_peekc(s); // a held character still counts
    EXPECT_EQ(vf_bytes_left(s), 9);
    vf_close(s);
    s = vf_open("@member", "rb");
    ASSERT_TRUE(s);
    EXPECT_EQ(vf_bytes_left(s), 6); // the member's window, not the archive's size
    vf_close(s);
    s = vf_open("@big", "rb");
    ASSERT_TRUE(s);
    // The decoded size isn't known at open, so a compressed stream gives an upper bound instead of
    // an exact count. For 100000 decoded bytes it must be at least 100000 and below 10000000.
    const int64_t bound = vf_bytes_left(s);
    EXPECT_GE(bound, (int64_t)text.size());       // never below what decodes
    EXPECT_LT(bound, (int64_t)text.size() * 100); // yet bounded by the compressed size
    vf_close(s);
}

TEST_F(VfOpen, CaseMismatchIsFoundAndWarned)
{
    write_kaf(second + "a.kaf", {{"tracks/foo/terrain.hf", "in archive"}});
    EXPECT_EQ(slurp("@tracks/foo/terrain.hf"), "in archive");
    // Taken after a first lookup, so that lines printed during that one don't count. An unchanged
    // next_line then means the second lookup printed nothing.
    int32_t before = con_ring.next_line;
    EXPECT_EQ(slurp("@tracks/foo/terrain.hf"), "in archive");
    EXPECT_EQ(con_ring.next_line, before); // exact: no warning

    EXPECT_EQ(slurp("@Tracks/Foo/terrain.hf"), "in archive");
    EXPECT_EQ(last_console_line(), "Warning: case mismatch on '@Tracks/Foo/terrain.hf'");

    // A file written after the table was built is found by its spelling on disk.
    write_file(home + "Skins/Red.png", "red");
    EXPECT_EQ(slurp("@skins/red.PNG"), "red");
    EXPECT_EQ(last_console_line(), "Warning: case mismatch on '@skins/red.PNG'");
    // Here the case differs in the name and in the suffix, so the search for a compressed form
    // must ignore case too.
    write_file(home + "Later.GZ", gzipped("later"));
    EXPECT_EQ(slurp("@later"), "later");
}

TEST_F(VfOpen, WritingCreatesFoldersInTheHomeFolder)
{
    // Reading "@config" would find this copy, but a write must create a new file in the home
    // folder and leave this one alone.
    write_file(second + "config", "shipped");
    ASSERT_FALSE(std::filesystem::exists(home));
    ASSERT_TRUE(write_data("@config", "mine"));
    EXPECT_EQ(read_file(home + "config"), "mine");
    EXPECT_EQ(read_file(second + "config"), "shipped");
    EXPECT_EQ(slurp("@config"), "mine");

    ASSERT_TRUE(write_data("@a/b/c.txt", "deep"));
    EXPECT_EQ(read_file(home + "a/b/c.txt"), "deep");

    // Missing parent folders are made for plain paths as well as for '@' names.
    ASSERT_TRUE(write_data((root + "/real/parent/file").c_str(), "real"));
    EXPECT_EQ(read_file(root + "/real/parent/file"), "real");
}

TEST_F(VfOpen, WritingKeepsTheExistingSpelling)
{
    write_file(home + "Tracks/Foo/Tilemap", "old");
    ASSERT_TRUE(write_data("@tracks/foo/tilemap", "new"));
    // The folders match existing ones and keep their spelling, while the file is new and takes the
    // spelling given: the result is Tracks/Foo/statues.
    ASSERT_TRUE(write_data("@TRACKS/foo/statues", "s"));
    EXPECT_EQ(read_file(home + "Tracks/Foo/Tilemap"), "new");
    EXPECT_EQ(read_file(home + "Tracks/Foo/statues"), "s");
    int folders = 0;
    for (const auto& e : std::filesystem::directory_iterator(home)) {
        (void)e;
        folders++;
    }
    // A second entry would mean a write had created "tracks" or "TRACKS" beside the existing
    // folder.
    EXPECT_EQ(folders, 1);
}

TEST_F(VfOpen, NamesThatLeaveTheFoldersAreRefused)
{
    write_file(root + "/outside", "secret");
    // The folder has to exist, or "@tracks/../../../outside" could fail merely because its first
    // part is missing.
    std::filesystem::create_directories(home + "tracks");
    for (const char* name : {"@../../outside", "@tracks/../../../outside", "@/tmp/x", "@", "@..\\..\\outside"}) {
        EXPECT_EQ(slurp(name), "<none>") << name;
        EXPECT_FALSE(write_data(name, "overwritten")) << name;
    }
    EXPECT_EQ(read_file(root + "/outside"), "secret");
    // The machine may have a /tmp/x of its own, so its existence proves nothing; just the text
    // written by this test counts as a failure.
    EXPECT_FALSE(std::filesystem::is_regular_file("/tmp/x") && read_file("/tmp/x") == "overwritten");
    EXPECT_EQ(slurp("@tracks"), "<none>"); // a folder is no data file
}

TEST_F(VfOpen, OverlongNamesFailInsteadOfBeingCut)
{
    // A second folder longer than the home folder, so that no folder can take the long name.
    setenv("SKARVEL_HOME", (root + "/a-second-folder-longer-than-home").c_str(), 1);
    // Must follow setenv, so that the folder list is built again with the new value.
    vfs_reset_for_tests();
    std::string rest;
    while (home.size() + rest.size() + 100 < VFS_NAME_MAX) rest += std::string(99, 'd') + "/";
    // Fills up to the limit exactly. The loop adds 100 characters at a time to keep path
    // components short, and leaves 1 to 100 for this one. If home took 50 and the limit were 256,
    // two rounds would give 200 and this adds 6.
    rest += std::string(VFS_NAME_MAX - home.size() - rest.size(), 'n');
    ASSERT_TRUE(write_data(("@" + rest).c_str(), "fits")); // exactly the limit
    EXPECT_EQ(slurp(("@" + rest).c_str()), "fits");
    EXPECT_EQ(slurp(("@" + rest + "x").c_str()), "<none>");
    // Cutting the extra "x" off would turn this name into the file written above, so the check
    // that it still holds "fits" would catch a truncated write.
    EXPECT_FALSE(write_data(("@" + rest + "x").c_str(), "clobber"));
    EXPECT_EQ(read_file(home + rest), "fits");
}

// A write in "~" mode first keeps the existing file under the next free number, so higher numbers
// are newer. The first write finds nothing to keep and makes no backup.
TEST_F(VfOpen, BackupMode)
{
    ASSERT_TRUE(write_data("@save", "first", "~wb"));
    EXPECT_FALSE(std::filesystem::exists(home + "save.~1~"));
    ASSERT_TRUE(write_data("@save", "second", "~wb"));
    ASSERT_TRUE(write_data("@save", "third", "~wb"));
    EXPECT_EQ(read_file(home + "save"), "third");
    EXPECT_EQ(read_file(home + "save.~1~"), "first");
    EXPECT_EQ(read_file(home + "save.~2~"), "second");
}

TEST_F(VfOpen, OpenIntoACallersStream)
{
    write_file(second + "into", "abc");
    // The memory is deliberately left uninitialised by malloc and stays owned by the test: vf_end
    // closes the stream but doesn't free it, so it can be opened into again.
    vf_stream* s = (vf_stream*)malloc(sizeof(vf_stream));
    ASSERT_EQ(vf_open_into(s, "@into", "rb"), 1);
    EXPECT_EQ(vf_getc(s), 'a');
    vf_end(s);
    EXPECT_EQ(vf_open_into(s, "@nothing", "rb"), 0);
    free(s);
}

using VfRename = VfsRoot;

TEST_F(VfRename, DataNamesRenameInTheHomeFolder)
{
    write_file(home + "tmp", "demo");
    EXPECT_EQ(vf_rename("@tmp", "@final"), 1);
    EXPECT_FALSE(std::filesystem::exists(home + "tmp"));
    EXPECT_EQ(read_file(home + "final"), "demo");

    write_file(root + "/a", "real");
    EXPECT_EQ(vf_rename((root + "/a").c_str(), (root + "/b").c_str()), 1);
    EXPECT_EQ(read_file(root + "/b"), "real");
}

TEST_F(VfRename, OntoAnExistingFileFailsAndLosesNothing)
{
    write_file(home + "new", "new demo");
    write_file(home + "old", "old demo");
    write_file(home + "Taken", "taken");
    // The cases fail for different reasons: the target exists, it exists in another case, the
    // target or the source leaves the folder, or the source is missing.
    struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"@new", "@old"},       {"@new", "@taken"}, // the same file in another spelling
        {"@new", "@../escape"}, {"@../x", "@fine"}, {"@absent", "@fresh"},
    };
    for (const auto& c : cases) EXPECT_EQ(vf_rename(c.from, c.to), 0) << c.from << " -> " << c.to;
    EXPECT_EQ(read_file(home + "new"), "new demo");
    EXPECT_EQ(read_file(home + "old"), "old demo");
    EXPECT_EQ(read_file(home + "Taken"), "taken");
    EXPECT_FALSE(std::filesystem::exists(home + "fresh"));
    EXPECT_FALSE(std::filesystem::exists(root + "/xdg/escape"));
}

TEST_F(VfRename, ReplaceMovesAFinishedFileOverTheOld)
{
    // Unlike vf_rename, vfs_replace_file accepts an existing target. It must match "@config" to
    // "Config" and replace that file, not create a second one beside it.
    write_file(home + "Config", "old settings");
    ASSERT_TRUE(write_data("@config.tmp", "new settings"));
    EXPECT_EQ(vfs_replace_file("@config.tmp", "@config"), 1);
    EXPECT_EQ(read_file(home + "Config"), "new settings"); // the existing spelling is kept
    EXPECT_FALSE(std::filesystem::exists(home + "config.tmp"));
    EXPECT_EQ(vfs_replace_file("@config.tmp", "@config"), 0); // nothing to move: the file stays
    EXPECT_EQ(read_file(home + "Config"), "new settings");
    EXPECT_EQ(vfs_replace_file("@config", "@../escape"), 0);
}

// Held listings find every name exactly as the folder reads do: the same file, the same warning.
TEST_F(VfOpen, HeldListingsFindWhatTheFoldersHold)
{
    // The home folder gets both "Tracks/Quarry" and "tracks/quarry", so a lookup may have to
    // search more than one folder that matches apart from case.
    write_file(home + "Tracks/Quarry/Terrain.PNG", "home terrain");
    write_file(home + "tracks/quarry/desc", "home desc");
    write_file(home + "shared.txt", "home shared");
    write_file(home + "pack.GZ", gzipped("packed"));
    write_file(second + "tracks/quarry/terrain.png", "second terrain");
    write_file(second + "tracks/quarry/map.png.gz", gzipped("map"));
    write_file(second + "Shared.txt", "second shared");
    // A regular file where "@file/x" needs a folder.
    write_file(second + "file", "a file");
    write_kaf(second + "a.kaf", {{"tracks/quarry/lighting", "archive lighting"}});
    const char* names[] = {"@tracks/quarry/terrain.png",
                           "@Tracks/Quarry/Terrain.PNG",
                           "@TRACKS/QUARRY/TERRAIN.png",
                           "@tracks/quarry/desc",
                           "@tracks/Quarry/DESC",
                           "@tracks/quarry/map.png",
                           "@Tracks/quarry/MAP.png",
                           "@shared.txt",
                           "@SHARED.TXT",
                           "@pack",
                           "@file/x",
                           "@tracks/quarry/lighting",
                           "@Tracks/Quarry/Lighting",
                           "@tracks/quarry/missing",
                           "@nowhere/x",
                           "@tracks/./quarry/desc"};
    // Joins the content with any warning the lookup printed, so one string comparison covers both.
    auto look = [&](const char* name) {
        const int32_t before = con_ring.next_line;
        std::string got = slurp(name);
        if (con_ring.next_line != before) got += " | " + last_console_line();
        return got;
    };
    std::vector<std::string> plain;
    for (const char* n : names) plain.push_back(look(n));
    // Two anchors with known answers; without them, both passes could agree on the same wrong
    // result.
    EXPECT_EQ(plain[1], "home terrain");
    EXPECT_EQ(plain[5], "map");
    vf_hold_listings();
    for (size_t i = 0; i < std::size(names); i++) EXPECT_EQ(look(names[i]), plain[i]) << names[i];
    vf_release_listings();
}

TEST_F(VfOpen, HeldListingsSeeWhatTheLayerWritesAndOthersOnlyAfterTheRelease)
{
    write_file(home + "tracks/quarry/desc", "desc");
    vf_hold_listings();
    vf_hold_listings(); // holds nest
    // Looked up before the writes below, so a listing kept from this point on would lack the new
    // names.
    EXPECT_EQ(slurp("@tracks/quarry/desc"), "desc");
    // Written through the layer: the listings are read again.
    ASSERT_TRUE(write_data("@tracks/quarry/Lines", "lines"));
    EXPECT_EQ(slurp("@tracks/quarry/lines"), "lines");
    ASSERT_TRUE(write_data("@tracks/quarry/temp", "moved"));
    ASSERT_EQ(vf_rename("@tracks/quarry/temp", "@tracks/quarry/Moved"), 1);
    EXPECT_EQ(slurp("@tracks/quarry/moved"), "moved");
    ASSERT_TRUE(write_data("@tracks/quarry/temp2", "replaced"));
    ASSERT_EQ(vfs_replace_file("@tracks/quarry/temp2", "@tracks/quarry/desc"), 1);
    EXPECT_EQ(slurp("@tracks/quarry/desc"), "replaced");
    // Made by other means: not seen on the holding thread until the last hold ends; another thread
    // reads the folders.
    write_file(home + "tracks/quarry/Later", "later");
    EXPECT_EQ(slurp("@tracks/quarry/later"), "<none>");
    std::string elsewhere;
    // Joined before the result is read, so the two threads never touch the string at the same
    // time.
    std::thread([&] { elsewhere = slurp("@tracks/quarry/later"); }).join();
    EXPECT_EQ(elsewhere, "later");
    vf_release_listings();
    // One of the two holds is still open, so the old listing still applies and the file stays
    // unseen.
    EXPECT_EQ(slurp("@tracks/quarry/later"), "<none>");
    vf_release_listings();
    EXPECT_EQ(slurp("@tracks/quarry/later"), "later");
}
