// Pictures found by data name: inside .kaf archives and gzip files they read the same as loose ones,
// and the writers put data names into the home folder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "services/img.h"
#include "services/vf.h"
#include "tests/services/vfs_fixture.h"

namespace {

// Adds generated PNG and Z7 fixtures to the data folders of VfsRoot. They are made afresh for each
// test, so python3 has to be available.
class ImgVfs : public VfsRoot {
protected:
    std::string fixtures;
    void SetUp() override
    {
        // Comes first, since the fixtures folder is placed under the root that the base class sets
        // up.
        VfsRoot::SetUp();
        fixtures = root + "/fixtures";
        std::filesystem::create_directories(fixtures);
        // The single quotes keep a path with blanks together as one shell argument. The source
        // folder is a string literal macro, joined to its neighbours at compile time.
        std::string cmd = "python3 '" SKARVEL_SOURCE_DIR "/tests/services/png_fixtures.py' make '" + fixtures + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    std::string fixture(const char* name) { return read_file(fixtures + "/" + name); }
    static std::string gzip(const std::string& data)
    {
        // compressBound allows for the short zlib wrapper; the 64 spare bytes cover the longer
        // gzip header and trailer. The buffer has to hold everything, as deflate is called only
        // once.
        std::vector<uint8_t> out(compressBound(data.size()) + 64);
        z_stream z = {};
        // Adding 16 to the window size of 15 makes zlib write a gzip wrapper in place of its own.
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
        z.next_in = (Bytef*)data.data();
        z.avail_in = (uInt)data.size();
        z.next_out = out.data();
        z.avail_out = (uInt)out.size();
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        out.resize(z.total_out);
        deflateEnd(&z);
        return std::string(out.begin(), out.end());
    }
};

struct picture {
    int ok = 0;
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0, depth = 0;
    ~picture() { free(pixels); }
    // Returns every mip level, so the comparisons cover the whole buffer. It relies on depth being
    // set: with depth left at 0 the size could not describe the pixels.
    std::vector<uint8_t> chain() const
    {
        return ok ? std::vector<uint8_t>(pixels, pixels + img_chain_bytes(w, h, depth)) : std::vector<uint8_t>();
    }
};

void png_by_name(const std::string& name, picture* p)
{
    p->ok = img_read_png(name.c_str(), &p->pixels, &p->w, &p->h, &p->depth);
}

void rgba_by_name(const std::string& name, picture* p)
{
    p->ok = img_load_rgba(name.c_str(), &p->pixels, &p->w, &p->h);
    // img_load_rgba reports no depth, so the 4 bytes per pixel are filled in here for chain().
    p->depth = 4;
}

void shading_by_name(const std::string& name, picture* p)
{
    vf_stream* s = vf_open(name.c_str(), "rb");
    // On failure this leaves only the helper; ok stays 0 and the caller's own check stops the
    // test.
    ASSERT_NE(s, nullptr) << name;
    p->ok = img_read_shading(s, &p->pixels, &p->w, &p->h);
    p->depth = 3;
    vf_close(s);
}

TEST_F(ImgVfs, ArchivedAndGzippedPicturesReadLikeLooseOnes)
{
    const std::string png = fixture("rgba8.png"), tagged = fixture("tag_after_idat.png");
    const std::string z7 = fixture("z7.png"), ppm = "P6\n# shade\n2 2\n255\n" + std::string("0123456789ab");
    // The art/ names exist only in the archive, the gz/ names only as .gz files and the loose/
    // names only as plain ones. Each lookup can thus succeed in one way only, and a loose copy
    // cannot stand in for an archived one.
    write_kaf(second + "pics.kaf",
              {{"art/a.png", png}, {"art/tag.png.gz", gzip(tagged)}, {"art/c.z7", z7}, {"art/d.ppm", ppm}});
    write_file(home + "loose/a.png", png);
    write_file(home + "loose/tag.png", tagged);
    write_file(home + "loose/c.z7", z7);
    write_file(home + "loose/d.ppm", ppm);
    write_file(home + "gz/a.png.gz", gzip(png));
    write_file(home + "gz/c.z7.gz", gzip(z7));
    write_file(home + "gz/d.ppm.gz", gzip(ppm));

    struct Case {
        const char* what;
        // Both names of a case go through the same reader, so a difference can only come from how
        // the data was found and unpacked.
        void (*read)(const std::string&, picture*);
        const char* loose;
        const char* other;
    } cases[] = {
        {"PNG in an archive", png_by_name, "@loose/a.png", "@art/a.png"},
        {"PNG as .gz", png_by_name, "@loose/a.png", "@gz/a.png"},
        {"PNG as .gz in an archive, tag after the image", png_by_name, "@loose/tag.png", "@art/tag.png"},
        {"archived name in another case", png_by_name, "@loose/a.png", "@ART/A.PNG"},
        {"Z7 in an archive", rgba_by_name, "@loose/c.z7", "@art/c.z7"},
        {"Z7 as .gz", rgba_by_name, "@loose/c.z7", "@gz/c.z7"},
        {"PPM in an archive", shading_by_name, "@loose/d.ppm", "@art/d.ppm"},
        {"PPM as .gz", shading_by_name, "@loose/d.ppm", "@gz/d.ppm"},
    };
    for (const Case& c : cases) {
        picture a, b;
        c.read(c.loose, &a);
        c.read(c.other, &b);
        ASSERT_EQ(a.ok, 1) << c.what;
        ASSERT_EQ(b.ok, 1) << c.what;
        EXPECT_EQ(b.w, a.w) << c.what;
        EXPECT_EQ(b.h, a.h) << c.what;
        EXPECT_EQ(b.depth, a.depth) << c.what;
        EXPECT_EQ(b.chain(), a.chain()) << c.what;
    }
}

TEST_F(ImgVfs, TruncatedArchiveMemberGivesNothing)
{
    // The member window ends early: the reader must not run on into the next member.
    const std::string png = fixture("rgb8.png");
    // The second member holds exactly the 20 bytes missing from the first, so a reader that ran on
    // could find a complete PNG. The cut takes the 12-byte IEND chunk and the end of the chunk
    // before it.
    write_kaf(second + "cut.kaf", {{"cut.png", png.substr(0, png.size() - 20)}, {"next", png.substr(png.size() - 20)}});
    picture p;
    png_by_name("@cut.png", &p);
    EXPECT_EQ(p.ok, 0);
    EXPECT_EQ(p.pixels, nullptr);
}

TEST_F(ImgVfs, WritersUseTheHomeFolder)
{
    // 1 and 256 are each other's byte swap, and 4660 and 43981 are 0x1234 and 0xABCD, so a mix-up
    // of byte order changes the result.
    const uint16_t samples[6] = {0, 1, 256, 65535, 4660, 43981};
    ASSERT_EQ(img_write_png16("@out/heights.png", samples, 3, 2), 1);
    EXPECT_TRUE(std::filesystem::exists(home + "out/heights.png"));
    uint16_t* back = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_EQ(img_read_png16("@out/heights.png", &back, &w, &h), 1);
    EXPECT_EQ(std::vector<uint16_t>(back, back + 6), std::vector<uint16_t>(samples, samples + 6));
    // The reader allocates the samples and the caller frees them.
    free(back);

    const uint8_t rgb[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(img_write_png_rgb("@shots/s.png", rgb, 1, 2), 1);
    picture p;
    png_by_name("@shots/s.png", &p);
    ASSERT_EQ(p.ok, 1);
    // Written as row 1, 2, 3 above row 4, 5, 6, the picture comes back with the rows exchanged:
    // writing and reading together turn it upside down. Only level 0 is compared.
    EXPECT_EQ(std::vector<uint8_t>(p.pixels, p.pixels + 6), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
}

} // namespace
