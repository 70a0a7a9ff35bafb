/*
 * Checks the vf_ stream functions against real files: plain and bounded reads, line reads, writes,
 * gzip decoding, damaged input and backups. Each test builds its input in its own temp_dir, opens
 * it through vf_open_path and compares the outcome with bytes it already knows. Gzip input is
 * packed in memory by zlib. A temp_dir is declared before the stream that uses it, so the stream
 * is closed before the folder is deleted.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "services/vf.h"
#include "test_scratch.h"

namespace fs = std::filesystem;

namespace {

struct temp_dir {
    fs::path path;
    temp_dir() { path = test_scratch_dir("vfstream"); }
    ~temp_dir() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

void write_file(const std::string& path, const std::string& bytes) { test_write_file(path, bytes); }

std::string read_whole(const std::string& path) { return test_read_file(path); }

// gzip data made by zlib itself, optionally with a name and a comment in the header.
std::string gzip(const std::string& data, bool named = false)
{
    z_stream z = {};
    // Window bits 31 are 15, the largest window, plus 16, which asks zlib for a gzip header and
    // trailer instead of its own.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // zlib keeps pointers to this header and its strings until deflate has written them, so they
    // live outside the if block.
    gz_header header = {};
    char name[] = "original.txt", comment[] = "a comment";
    if (named) {
        header.name = reinterpret_cast<Bytef*>(name);
        header.comment = reinterpret_cast<Bytef*>(comment);
        header.hcrc = 1;
        EXPECT_EQ(deflateSetHeader(&z, &header), Z_OK);
    }
    // A single deflate call with Z_FINISH gives Z_STREAM_END only if the output has room for
    // everything. The bound is asked for after the header is set, so that it can count the name
    // and comment.
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string sample_text(size_t n)
{
    std::string s;
    unsigned seed = 7;
    while (s.size() < n) {
        seed = seed * 1103515245u + 12345u;
        s += "line " + std::to_string(seed % 1000) + " of the sample\n";
    }
    s.resize(n);
    return s;
}

// Owns raw storage for one stream. malloc leaves it unset, so vf_end runs only after an open that
// succeeded, while free runs in either case. Calling open again ends the previous stream first.
struct stream_holder {
    vf_stream* s = static_cast<vf_stream*>(malloc(sizeof(vf_stream)));
    bool opened = false;
    ~stream_holder()
    {
        if (opened) vf_end(s);
        free(s);
    }
    bool open(const std::string& path, const char* mode)
    {
        if (opened) vf_end(s);
        opened = vf_open_path(s, path.c_str(), mode) == 1;
        return opened;
    }
};

std::string drain_by_getc(vf_stream* s)
{
    std::string out;
    for (int c; (c = vf_getc(s)) >= 0;) out += static_cast<char>(c);
    return out;
}

TEST(VfStream, MemberWindowNeverReadsPastItsEnd)
{
    temp_dir d;
    write_file(d.file("arc"), "01234567890123456789ABCDEFGHIJ");
    stream_holder h;
    ASSERT_TRUE(h.open(d.file("arc"), "rb"));
    // The window covers file bytes 5 to 14. Setting the fields does not move the file, hence the
    // fseek. vf_seek counts from the window's start: position 9 is file byte 14, the '4'.
    h.s->member_offset = 5;
    h.s->size_limit = 10;
    ASSERT_EQ(fseek(h.s->file, 5, SEEK_SET), 0);
    char buffer[100];
    EXPECT_EQ(vf_read(h.s, buffer, 100), 10);
    EXPECT_EQ(std::string(buffer, 10), "5678901234");
    EXPECT_EQ(vf_getc(h.s), -1);
    ASSERT_EQ(vf_seek(h.s, 9), 1);
    EXPECT_EQ(vf_getc(h.s), '4');
    EXPECT_EQ(vf_seek(h.s, 10), 0); // not below the limit
    EXPECT_EQ(vf_seek(h.s, -1), 0);
}

TEST(VfStream, NegativeLimitReadsNothing)
{
    temp_dir d;
    write_file(d.file("f"), "abc");
    stream_holder h;
    ASSERT_TRUE(h.open(d.file("f"), "rb"));
    h.s->size_limit = -5;
    char buffer[4];
    EXPECT_EQ(vf_read(h.s, buffer, 4), 0);
    EXPECT_EQ(vf_getc(h.s), -1);
}

TEST(VfStream, PeekedByteComesFirstInBlockRead)
{
    temp_dir d;
    write_file(d.file("f"), "wxyz!");
    stream_holder h;
    ASSERT_TRUE(h.open(d.file("f"), "rb"));
    EXPECT_EQ(vf_peekc(h.s), 'w');
    EXPECT_EQ(vf_peekc(h.s), 'w');
    char buffer[4];
    EXPECT_EQ(vf_read(h.s, buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "wxyz");
    EXPECT_EQ(h.s->consumed, 4);
}

TEST(VfStream, GetsLikeFgets)
{
    temp_dir d;
    write_file(d.file("f"), "one\ntwo");
    stream_holder h;
    ASSERT_TRUE(h.open(d.file("f"), "rb"));
    char line[16];
    // The filler makes the zero at line[0] proof that the size 1 call wrote it. The size counts
    // the terminator, so size 3 takes "on" and leaves "e\n" for the next call.
    memset(line, 'q', sizeof line);
    EXPECT_EQ(vf_gets(h.s, line, 1), line); // size 1: only the terminator
    EXPECT_EQ(line[0], 0);
    EXPECT_EQ(vf_gets(h.s, line, 3), line);
    EXPECT_STREQ(line, "on");
    EXPECT_EQ(vf_gets(h.s, line, sizeof line), line);
    EXPECT_STREQ(line, "e\n");
    EXPECT_EQ(vf_gets(h.s, line, sizeof line), line);
    EXPECT_STREQ(line, "two");
    EXPECT_EQ(vf_gets(h.s, line, sizeof line), nullptr);
    EXPECT_EQ(vf_gets(h.s, line, 0), nullptr);
}

TEST(VfStream, WritesReachTheFile)
{
    temp_dir d;
    std::string path = d.file("deep/er/out.bin"); // parent folders are made
    {
        stream_holder h;
        ASSERT_TRUE(h.open(path, "wb"));
        EXPECT_EQ(vf_putc(h.s, 'A'), 1);
        EXPECT_GE(vf_puts(h.s, "bc"), 0);
        EXPECT_EQ(vf_write(h.s, "\0d", 2), 2);
        EXPECT_EQ(vf_flush(h.s), 0);
    }
    EXPECT_EQ(read_whole(path), std::string("Abc\0d", 5));
}

TEST(VfStream, ReadingFallsBackOnGzipCopy)
{
    temp_dir d;
    std::string data = sample_text(3000);
    write_file(d.file("x.gz"), gzip(data));
    stream_holder h;
    ASSERT_TRUE(h.open(d.file("x"), "rb"));
    EXPECT_EQ(h.s->gzip, 1);
    EXPECT_EQ(drain_by_getc(h.s), data);
    EXPECT_EQ(vf_seek(h.s, 0), 0); // gzip cannot seek
}

TEST(VfStream, GzipByteExactInEveryReadPattern)
{
    temp_dir d;
    std::string data = sample_text(200000);
    for (bool named : {false, true}) {
        write_file(d.file("big.gz"), gzip(data, named));
        stream_holder a;
        ASSERT_TRUE(a.open(d.file("big"), "rb"));
        EXPECT_EQ(drain_by_getc(a.s), data);

        stream_holder b;
        ASSERT_TRUE(b.open(d.file("big"), "rb"));
        // Ten bytes more than the data, so the last read asks for too much: the pieces take 78073
        // bytes, the request is for 121937 and 121927 must come back.
        std::string got(data.size() + 10, '\0');
        int64_t at = 0;
        for (int64_t piece : {5000, 1, 1023, 1024, 1025, 70000}) {
            int64_t n = vf_read(b.s, got.data() + at, piece);
            ASSERT_EQ(n, piece); // one read spans several 1 KiB refills
            at += n;
        }
        at += vf_read(b.s, got.data() + at, static_cast<int64_t>(got.size()) - at);
        EXPECT_EQ(at, static_cast<int64_t>(data.size()));
        got.resize(at);
        EXPECT_EQ(got, data);
        EXPECT_EQ(vf_getc(b.s), -1);
    }
}

TEST(VfStream, EmptyGzipDataEndsAtOnce)
{
    temp_dir d;
    write_file(d.file("e.gz"), gzip(""));
    stream_holder h;
    ASSERT_TRUE(h.open(d.file("e"), "rb"));
    EXPECT_EQ(vf_getc(h.s), -1);
}

TEST(VfStream, TruncatedAndCorruptGzipEndWithoutHanging)
{
    temp_dir d;
    std::string data = sample_text(100000);
    std::string packed = gzip(data);

    write_file(d.file("t.gz"), packed.substr(0, packed.size() / 2));
    {
        stream_holder h;
        ASSERT_TRUE(h.open(d.file("t"), "rb"));
        std::string got = drain_by_getc(h.s);
        EXPECT_GT(got.size(), 0u);
        EXPECT_LT(got.size(), data.size());
        EXPECT_EQ(got, data.substr(0, got.size())); // what was decoded is delivered
        EXPECT_EQ(h.s->end_of_data, 1);
        char buffer[64];
        EXPECT_EQ(vf_read(h.s, buffer, sizeof buffer), 0);
    }

    std::string corrupt = packed;
    // Starting at 40 leaves the header readable, so the open still works, and the last 8 bytes,
    // the checksum and length, stay as they were.
    for (size_t i = 40; i < corrupt.size() - 8; i += 97) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    write_file(d.file("c.gz"), corrupt);
    {
        stream_holder h;
        ASSERT_TRUE(h.open(d.file("c"), "rb"));
        std::vector<char> buffer(data.size() * 2);
        int64_t n = vf_read(h.s, buffer.data(), static_cast<int64_t>(buffer.size()));
        // How much comes out before the damage is noticed is not fixed, so only the bound and the
        // end state are checked.
        EXPECT_LE(n, static_cast<int64_t>(buffer.size()));
        EXPECT_EQ(h.s->end_of_data, 1);
        EXPECT_EQ(vf_getc(h.s), -1);
    }
}

TEST(VfStream, BadGzipHeadersFailToOpen)
{
    temp_dir d;
    std::string good = gzip("hello");
    // Byte 2 is the compression method, where 8 means deflate, and byte 3 holds the flags: 0x08
    // announces a name, 0x04 an extra field. The extra field case claims 255 bytes and has none.
    // Explicit lengths keep the zero bytes at which a C string would stop.
    struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not gzip", "plain text, not compressed"},
        {"wrong method", std::string(good).replace(2, 1, 1, '\x07')},
        {"reserved flag", std::string(good).replace(3, 1, 1, '\x20')},
        {"cut in the header", good.substr(0, 6)},
        {"name runs off the end", std::string("\x1f\x8b\x08\x08\0\0\0\0\0\x03name", 14)},
        {"extra field too long", std::string("\x1f\x8b\x08\x04\0\0\0\0\0\x03\xff\x00", 12)},
        {"empty", ""},
    };
    for (auto& c : cases) {
        write_file(d.file("h.gz"), c.bytes);
        stream_holder h;
        EXPECT_FALSE(h.open(d.file("h"), "rb")) << c.what;
    }
}

TEST(VfStream, MissingFileFailsAndWriteDoesNotTryGzip)
{
    temp_dir d;
    write_file(d.file("only.gz"), gzip("abc"));
    stream_holder h;
    EXPECT_FALSE(h.open(d.file("absent"), "rb"));
    EXPECT_FALSE(h.open(d.file("only"), "r+b")); // update mode: no gzip fallback
}

TEST(VfStream, TildeModeKeepsNumberedBackups)
{
    temp_dir d;
    std::string path = d.file("cfg");
    {
        stream_holder h;
        ASSERT_TRUE(h.open(path, "~wb")); // nothing to back up yet
        vf_puts(h.s, "first");
    }
    EXPECT_FALSE(fs::exists(path + ".~1~"));
    // The first pass keeps "first" as .~1~ and the next keeps "second" as .~2~, so a higher number
    // is a newer backup.
    for (const char* text : {"second", "third"}) {
        stream_holder h;
        ASSERT_TRUE(h.open(path, "~wb"));
        vf_puts(h.s, text);
    }
    EXPECT_EQ(read_whole(path + ".~1~"), "first");
    EXPECT_EQ(read_whole(path + ".~2~"), "second");
    EXPECT_EQ(read_whole(path), "third");
}

} // namespace

namespace {

TEST(VfStream, GzipMemberInsideALargerFile)
{
    temp_dir d;
    std::string data = sample_text(40000);
    std::string packed = gzip(data);
    write_file(d.file("arc"), "directory\n" + packed + "next member bytes");
    // Not held by a stream_holder, because vf_close frees the block itself.
    vf_stream* s = static_cast<vf_stream*>(malloc(sizeof(vf_stream)));
    ASSERT_EQ(vf_open_path(s, d.file("arc").c_str(), "rb"), 1);
    // "directory\n" is 10 bytes, so the member starts at 10. Window, file position and gzip flag
    // are all set before vf_gz_begin, which starts decoding there.
    s->member_offset = 10;
    s->size_limit = static_cast<int64_t>(packed.size());
    ASSERT_EQ(fseek(s->file, 10, SEEK_SET), 0);
    s->gzip = 1;
    ASSERT_EQ(vf_gz_begin(s), 1);
    // The packed size was the limit until now. From here the end comes from the compressed data
    // itself, and "next member bytes" must not show up in the output.
    EXPECT_EQ(s->size_limit, INT32_MAX);
    EXPECT_EQ(drain_by_getc(s), data);
    vf_close(s); // ends inflate, closes and frees
}

} // namespace
