// PPM, PGM, Z6 and Z7 readers: formats, scaling, prediction, short data, and refusal of damaged headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

#include "services/img.h"
#include "tests/services/img_files.h"

namespace {

// Owns the buffer a reader allocates and frees it with free(), so a failed ASSERT that leaves a
// test early does not leak it. The sizes start at -7, a value no reader returns, so a test can see
// that a refused file left them alone.
struct picture {
    int ok = 0;
    uint8_t* pixels = nullptr;
    int32_t w = -7, h = -7;
    ~picture() { free(pixels); }
    // Copies only the full-size level, w x h x depth bytes, though the buffer goes on with the
    // mips. Without pixels it gives an empty vector, and the size is widened to size_t before
    // multiplying.
    std::vector<uint8_t> level0(int32_t depth) const
    {
        return pixels ? std::vector<uint8_t>(pixels, pixels + (size_t)w * h * depth) : std::vector<uint8_t>();
    }
};

// Picks the call that run() makes. In the Z names the suffix is the number of bytes per pixel
// asked for, not the number stored, so a Z7 file can be read at 3 and a Z6 file at 4.
enum reader { PPM, PGM, Z6_AT3, Z6_AT4, Z7_AT3, Z7_AT4, SHADING };

// Runs a reader on a file holding `bytes`; PPM and Z readers get their magic read first, as callers do.
void run(reader r, const std::string& bytes, picture* out)
{
    // Static, so one folder serves all calls. Each call writes the same name again, which means
    // only one picture file exists at a time.
    static img_scratch scratch;
    std::string path = scratch.write("pic", bytes);
    vf_stream* s = img_open_stream(path);
    // A fatal assertion returns from run() alone, not from the test. The caller then still sees ok
    // == 0 and has to check it itself.
    ASSERT_NE(s, nullptr);
    char magic[16] = "";
    // PGM and shading readers take the magic from the stream themselves, so reading it here would
    // make them start at the width. This also lets the shading tests use an empty file, on which
    // the scan below would fail.
    if (r != PGM && r != SHADING) {
        // The limit of 15 leaves room for the terminating zero in magic[16]. The blank after the
        // word stays in the stream for the reader to skip.
        ASSERT_EQ(vf_scanf(s, "%15s", magic), 1);
    }
    switch (r) {
    case PPM:
        out->ok = img_read_ppm(magic, s, &out->pixels, &out->w, &out->h);
        break;
    case PGM:
        out->ok = img_read_pgm(s, &out->pixels, &out->w, &out->h);
        break;
    case Z6_AT3:
    case Z7_AT3:
        // The format comes from the magic in the file; the enumerator only sets the last argument.
        // That is why Z6_AT3 and Z7_AT3 can share this call.
        out->ok = img_read_z67(magic, s, &out->pixels, &out->w, &out->h, 3);
        break;
    case Z6_AT4:
    case Z7_AT4:
        out->ok = img_read_z67(magic, s, &out->pixels, &out->w, &out->h, 4);
        break;
    case SHADING:
        out->ok = img_read_shading(s, &out->pixels, &out->w, &out->h);
        break;
    }
    vf_close(s);
}

TEST(ImgReaders, NetpbmFormats)
{
    // Samples are scaled to 0..255 by v * 255 / maximum, rounded down: with maximum 7, 3 gives 765
    // / 7 = 109; with maximum 100, 99 gives 252. Raw data starts exactly one byte after the
    // maximum, so in "255\n  \n" the two blanks and the last newline are the samples 32, 32, 10.
    // Binary strings carry an explicit length because a plain literal would end at its first zero
    // byte.
    struct Case {
        const char* what;
        reader r;
        std::string file;
        int32_t w, h, depth;
        std::vector<uint8_t> level0;
    } cases[] = {
        {"P6 with comments",
         PPM,
         "P6\n# made by hand\n2 # after width\n1\n255\n" + std::string("\x01\x02\x03\xfa\xfb\xfc", 6),
         2,
         1,
         3,
         {1, 2, 3, 250, 251, 252}},
        {"P6 maximum 15 scales up", PPM, "P6 1 1 15\n" + std::string("\x0f\x07\x00", 3), 1, 1, 3, {255, 119, 0}},
        {"P6 separator byte is data-free even when it looks like a blank",
         PPM,
         "P6 1 1 255\n  \n",
         1,
         1,
         3,
         {32, 32, 10}},
        {"P3 with a comment between width and height",
         PPM,
         "P3\n2\n# height next\n1 255\n1 2 3\n# mid\n4 5 6\n",
         2,
         1,
         3,
         {1, 2, 3, 4, 5, 6}},
        {"P3 odd maximum 7", PPM, "P3 1 1 7 7 3 1\n", 1, 1, 3, {255, 109, 36}},
        {"P5 with comment", PGM, "P5\n#c\n3 1\n#c\n255\n" + std::string("\x00\x80\xff", 3), 3, 1, 1, {0, 128, 255}},
        {"P5 maximum 3", PGM, "P5 2 1 3\n" + std::string("\x03\x01", 2), 2, 1, 1, {255, 85}},
        {"P2 maximum 100", PGM, "P2 2 2 100\n0 50\n# row\n100 99\n", 2, 2, 1, {0, 127, 255, 252}},
    };
    for (const Case& c : cases) {
        picture p;
        run(c.r, c.file, &p);
        ASSERT_EQ(p.ok, 1) << c.what;
        EXPECT_EQ(p.w, c.w) << c.what;
        EXPECT_EQ(p.h, c.h) << c.what;
        EXPECT_EQ(p.level0(c.depth), c.level0) << c.what;
    }
}

TEST(ImgReaders, PpmBuildsMips)
{
    picture p;
    // Level 0 takes 2 x 2 x 3 = 12 bytes, so the 1 x 1 level sits in bytes 12 to 14. Each channel
    // there is the mean of four samples: (0 + 10 + 20 + 31) / 4 = 15.25, stored as 15.
    run(PPM, "P3 2 2 255 0 0 0  10 10 10  20 20 20  31 31 31\n", &p);
    ASSERT_EQ(p.ok, 1);
    EXPECT_EQ(std::vector<uint8_t>(p.pixels + 12, p.pixels + 15), (std::vector<uint8_t>{15, 15, 15}));
}

TEST(ImgReaders, WrongMagicGivesReason)
{
    picture p;
    // The PGM reader finds the wrong word itself, while in the second case run() reads "P5" and
    // hands it to the PPM reader. Both have to refuse on the magic alone, as the rest of each
    // header is valid.
    run(PGM, "P6 1 1 255\nabc", &p);
    EXPECT_EQ(p.ok, 0);
    EXPECT_STREQ(img_last_error(), "Can't parse PGM header");
    picture q;
    run(PPM, "P5 1 1 255\nabc", &q);
    EXPECT_EQ(q.ok, 0);
    EXPECT_STREQ(img_last_error(), "Can't parse PPM header");
    // Only blanks: there is no word to read at all, which must count as a failure too. The reason
    // text is left unchecked here.
    picture empty;
    run(PGM, "   ", &empty);
    EXPECT_EQ(empty.ok, 0);
}

TEST(ImgReaders, DamagedHeadersAreRefusedWithAWarning)
{
    // The sizes sit on the edges of the rules: 16385 is one past the largest side, and 65536 x
    // 65536 is 2^32, which becomes 0 in 32 bits and would pass a check made on the product alone.
    // Sides of exactly 16384 are within the limit, so those cases can only be refused by comparing
    // the promised size with the file length.
    struct Case {
        const char* what;
        reader r;
        std::string file;
    } cases[] = {
        {"PPM width 0", PPM, "P6 0 4 255\n"},
        {"PPM width above 16384", PPM, "P6 16385 1 255\n"},
        {"PPM sides whose product overflows", PPM, "P6 65536 65536 255\n"},
        {"PPM missing height", PPM, "P6 4 x 255\n"},
        {"PPM maximum 0", PPM, "P3 1 1 0\n0 0 0\n"},
        {"PPM maximum 256", PPM, "P6 1 1 256\nabcdef"},
        {"PPM maximum 65535", PPM, "P6 1 1 65535\nabcdef"},
        {"PGM height above 16384", PGM, "P5 1 16385 255\n"},
        {"PGM negative width", PGM, "P2 -3 1 255\n1 2 3"},
        {"PGM maximum 0", PGM, "P5 1 1 0\n\x01"},
        {"Z7 width 0", Z7_AT4, "Z7 0 1\n"},
        {"Z7 height above 16384", Z7_AT4, "Z7 1 16385\n"},
        {"Z7 unreadable width", Z7_AT4, "Z7 # only a comment\n"},
        {"shading through PPM", SHADING, "P6 20000 1 255\n"},
        // Headers that promise far more data than the file holds are refused before allocating.
        {"Z7 of 16384 x 16384 in 16 bytes", Z7_AT4, "Z7\n16384 16384\n"},
        {"P6 of 16384 x 16384 in a few bytes", PPM, "P6 16384 16384 255\nabc"},
        {"P5 of 16384 x 16384 in a few bytes", PGM, "P5 16384 16384 255\nabc"},
        {"P3 of 16384 x 16384 in a few bytes", PPM, "P3 16384 16384 255\n1 2 3"},
    };
    for (const Case& c : cases) {
        picture p;
        // Taken before the read, because the ring is shared by all cases and only a change in
        // position shows that this file printed something.
        int32_t before = con_ring.next_line;
        run(c.r, c.file, &p);
        EXPECT_EQ(p.ok, 0) << c.what;
        EXPECT_EQ(p.pixels, nullptr) << c.what;
        // Still the starting value of picture: a refused header must not store a size, even when
        // the width itself was readable.
        EXPECT_EQ(p.w, -7) << c.what;
        EXPECT_NE(con_ring.next_line, before) << c.what << ": no warning";
        // rfind with start position 0 can match only at the beginning, so this is a "starts with"
        // test. A warning text further along the line would give npos and fail.
        EXPECT_EQ(img_last_console_line().rfind("Warning: ", 0), 0u) << c.what << ": " << img_last_console_line();
    }
}

// Data that ends early still gives a picture: what was read, the rest 0 (PPM, PGM) or decoded from
// residual bytes of 255 (Z6, Z7), with one warning.
TEST(ImgReaders, ShortDataKeepsWhatWasReadAndWarnsOnce)
{
    // The scaled case shows that scaling still applies to what was read: 15 becomes 255, 7 becomes
    // 119, and the four missing bytes stay 0. In the Z7 case a residual of 255 acts as -1 modulo
    // 256: 2 + 255 = 257 stores 1, so the prediction 2, 3, 4 comes out as 1, 2, 3.
    struct Case {
        const char* what;
        reader r;
        std::string file;
        int32_t depth;
        std::vector<uint8_t> level0;
    } cases[] = {
        {"PPM raw data short",
         PPM,
         "P6 2 2 255\nabcdefghij",
         3,
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 0, 0}},
        {"PPM raw data short, scaled", PPM, "P6 1 2 15\n\x0f\x07", 3, {255, 119, 0, 0, 0, 0}},
        // A missing ASCII sample reads as -1 before scaling (-1 x 255 / 255 stores 255); later ones are 0.
        {"PPM ASCII sample missing", PPM, "P3 1 2 255\n1 2 3 4 5\n", 3, {1, 2, 3, 4, 5, 255}},
        {"PGM raw data short", PGM, "P5 4 1 255\n01", 1, {'0', '1', 0, 0}},
        {"PGM ASCII data ends", PGM, "P2 3 1 255\n7", 1, {7, 255, 0}},
        // Z7 2 x 1: pixel 0 whole, pixel 1 has residual 9 then three bytes of 255 over prediction pixel 0.
        {"Z7 data short", Z7_AT4, "Z7 2 1\n" + std::string("\x01\x02\x03\x04\x09", 5), 4, {1, 2, 3, 4, 10, 1, 2, 3}},
        // Z6 1 x 1 with no data at all: every residual is 255 over the prediction 0.
        {"Z6 without data", Z6_AT3, "Z6 1 1\n", 3, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        picture p;
        int32_t before = con_ring.next_line;
        run(c.r, c.file, &p);
        ASSERT_EQ(p.ok, 1) << c.what;
        EXPECT_EQ(p.level0(c.depth), c.level0) << c.what;
        // Exactly one step on, taken modulo the ring size because the index may wrap to 0 between
        // the two readings. A warning for each missing sample would move it further.
        EXPECT_EQ(con_ring.next_line, (before + 1) % CONSOLE_LINES) << c.what << ": one warning";
        EXPECT_EQ(img_last_console_line(),
                  std::string(c.r == PGM          ? "Warning: PGM data ends early"
                                  : c.r == PPM    ? "Warning: PPM data ends early"
                                  : c.r == Z6_AT3 ? "Warning: Z6 data ends early"
                                                  : "Warning: Z7 data ends early"))
            << c.what;
    }
}

// The encoder the Z formats were made with: residual = pixel - prediction, modulo 256.
std::string z_encode(const std::vector<uint8_t>& rgba, int32_t w, int32_t h, int channels)
{
    // The comment lines are part of the test: the header reader must skip them after the magic and
    // between width and height. The residuals begin right after the single newline that follows
    // the height.
    std::string out = channels == 3 ? "Z6\n# test\n" : "Z7\n";
    out += std::to_string(w) + "\n#x\n" + std::to_string(h) + "\n";
    // The source always has 4 bytes per pixel, whatever is being written, so with 3 channels the
    // alpha is simply never visited. Returning int keeps the sums below from wrapping early.
    auto at = [&](int32_t x, int32_t y, int c) { return (int)rgba[((size_t)y * w + x) * 4 + c]; };
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            for (int c = 0; c < channels; c++) {
                // The first pixel is predicted as 0, the rest of the first column from above and
                // the rest of the first row from the left. Neighbours come from the source
                // picture, which works because the format is lossless: the decoder has the same
                // values by then.
                int pred = 0;
                if (x == 0 && y > 0)
                    pred = at(x, y - 1, c);
                else if (y == 0 && x > 0)
                    pred = at(x - 1, y, c);
                else if (x > 0) {
                    // Left plus above minus upper left, held to 0..255. With 200, 200 and 0 the
                    // sum is 400 and the prediction 255; a decoder without the clamp would drift
                    // from this one.
                    pred = at(x - 1, y, c) + at(x, y - 1, c) - at(x - 1, y - 1, c);
                    pred = pred < 0 ? 0 : pred > 255 ? 255 : pred;
                }
                // The cast keeps the low 8 bits: a pixel of 4 with prediction 250 gives -246,
                // stored as 10, and the decoder gets 250 + 10 = 260, again 4.
                out += (char)(uint8_t)(at(x, y, c) - pred);
            }
    return out;
}

TEST(ImgReaders, ZFormatsRoundTrip)
{
    // Both sides are odd and different, so swapped sides or a wrong row length would show up in
    // the comparison.
    const int32_t w = 7, h = 5;
    std::vector<uint8_t> rgba(w * h * 4);
    uint32_t seed = 12345;
    // The seed is fixed, so every run tests the same bytes. The arithmetic is unsigned, where
    // overflow is defined, and the top byte is taken because the low bits of such a generator
    // repeat after short periods.
    for (auto& b : rgba) b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 24);
    std::vector<uint8_t> rgb;
    for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + i, rgba.begin() + i + 3);

    picture z7;
    run(Z7_AT4, z_encode(rgba, w, h, 4), &z7);
    ASSERT_EQ(z7.ok, 1);
    EXPECT_EQ(z7.w, w);
    EXPECT_EQ(z7.h, h);
    EXPECT_EQ(z7.level0(4), rgba);

    picture z7_as_rgb; // the fourth residual is read and ignored
    run(Z7_AT3, z_encode(rgba, w, h, 4), &z7_as_rgb);
    ASSERT_EQ(z7_as_rgb.ok, 1);
    EXPECT_EQ(z7_as_rgb.level0(3), rgb);

    picture z6;
    run(Z6_AT3, z_encode(rgba, w, h, 3), &z6);
    ASSERT_EQ(z6.ok, 1);
    EXPECT_EQ(z6.level0(3), rgb);

    picture z6_as_rgba; // alpha is only ever predicted: 0 throughout
    run(Z6_AT4, z_encode(rgba, w, h, 3), &z6_as_rgba);
    ASSERT_EQ(z6_as_rgba.ok, 1);
    // With no fourth residual in the file, nothing is ever added to the alpha prediction. It
    // starts at 0 and stays there, whatever alpha the source had.
    std::vector<uint8_t> expect = rgba;
    for (size_t i = 3; i < expect.size(); i += 4) expect[i] = 0;
    EXPECT_EQ(z6_as_rgba.level0(4), expect);
    // Mips follow level 0 (7 x 5 -> 3 x 2 -> 1 x 1).
    ASSERT_EQ(img_chain_pixels(w, h), 35u + 6u + 1u);
}

TEST(ImgReaders, ZResidualsByHand)
{
    // These bytes are worked out without z_encode, so an error shared by encoder and decoder
    // cannot hide. In the clamped case the last pixel is predicted from 200 + 200 - 0 = 400, held
    // to 255; without the clamp it would store 400 modulo 256 = 144.
    struct Case {
        const char* what;
        reader r;
        std::string file;
        int32_t depth;
        std::vector<uint8_t> level0;
    } cases[] = {
        {"Z6 2 x 1", Z6_AT3, "Z6 2 1\n" + std::string("\x0a\x14\x1e\x05\x05\x05", 6), 3, {10, 20, 30, 15, 25, 35}},
        {"Z7 all zero", Z7_AT4, "Z7 2 2\n" + std::string(16, '\0'), 4, std::vector<uint8_t>(16, 0)},
        {"wrap: 250 + 10 = 4",
         Z6_AT3,
         "Z6 2 1\n" + std::string("\xfa\x00\x00\x0a\x00\x00", 6),
         3,
         {250, 0, 0, 4, 0, 0}},
        {"clamped prediction",
         Z6_AT3,
         "Z6 2 2\n" + std::string("\x00\x00\x00\xc8\x00\x00\xc8\x00\x00\x00\x00\x00", 12),
         3,
         {0, 0, 0, 200, 0, 0, 200, 0, 0, 255, 0, 0}},
        {"shading reads Z7 as RGB", SHADING, "Z7 1 1\n" + std::string("\x01\x02\x03\x04", 4), 3, {1, 2, 3}},
        {"shading reads P6", SHADING, "P6 1 1 255\n" + std::string("\x01\x02\x03", 3), 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        picture p;
        run(c.r, c.file, &p);
        ASSERT_EQ(p.ok, 1) << c.what;
        EXPECT_EQ(p.level0(c.depth), c.level0) << c.what;
    }
}

TEST(ImgReaders, ShadingAndZRefuseOtherWords)
{
    // Z8 and X7 each differ from a valid magic in one character, so both the letter and the digit
    // must be checked.
    struct Case {
        const char* what;
        reader r;
        std::string file;
    } cases[] = {
        {"shading P5", SHADING, "P5 1 1 255\na"}, {"shading PNG", SHADING, "\x89PNG\r\n"},
        {"shading nothing", SHADING, ""},         {"Z8", Z7_AT4, "Z8 1 1\nabcd"},
        {"X7", Z7_AT4, "X7 1 1\nabcd"},
    };
    for (const Case& c : cases) {
        picture p;
        run(c.r, c.file, &p);
        EXPECT_EQ(p.ok, 0) << c.what;
        EXPECT_EQ(p.pixels, nullptr) << c.what;
    }
}

} // namespace

namespace {

TEST(ImgReaders, GzippedFilesReadLikeLooseOnes)
{
    img_scratch scratch;
    struct Case {
        const char* name;
        std::string bytes;
        int32_t depth;
    } cases[] = {
        {"shade.ppm", "P6\n# c\n3 2\n255\n" + std::string("abcdefghijklmnopqr"), 3},
        {"shade.z7", "Z7 2 2\n" + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10", 16),
         3},
    };
    for (const Case& c : cases) {
        std::string loose = scratch.write(c.name, c.bytes);
        // The prefix keeps the loose file from being found in place of the packed one.
        std::string packed = scratch.path(std::string("gz-") + c.name);
        gzFile gz = gzopen((packed + ".gz").c_str(), "wb");
        ASSERT_NE(gz, nullptr);
        ASSERT_EQ(gzwrite(gz, c.bytes.data(), (unsigned)c.bytes.size()), (int)c.bytes.size());
        // Must come before the file is opened for reading: gzclose writes out the remaining data
        // and the gzip trailer.
        gzclose(gz);
        picture a, b;
        for (auto [path, out] : {std::pair{loose, &a}, std::pair{packed, &b}}) {
            vf_stream* s = img_open_stream(path); // the packed one exists only as path + ".gz"
            ASSERT_NE(s, nullptr) << path;
            out->ok = img_read_shading(s, &out->pixels, &out->w, &out->h);
            vf_close(s);
        }
        ASSERT_EQ(a.ok, 1) << c.name;
        ASSERT_EQ(b.ok, 1) << c.name;
        EXPECT_EQ(b.w, a.w);
        EXPECT_EQ(b.h, a.h);
        // Covers the mips as well as level 0. The depth is 3 for the Z7 file too, because the
        // shading reader returns RGB and drops the fourth channel.
        size_t n = img_chain_bytes(a.w, a.h, c.depth);
        EXPECT_EQ(std::vector<uint8_t>(b.pixels, b.pixels + n), std::vector<uint8_t>(a.pixels, a.pixels + n)) << c.name;
    }
}

} // namespace
