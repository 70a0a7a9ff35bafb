// skarvel_datagen OUTDIR DIGEST_SOURCE: writes the default game data into OUTDIR and the source file
// that gives the build the digest by which the game recognises that data.
#include "gen.h"
#include "gen_assets.h"
#include "gen_bike.h"
#include "gen_engine_sounds.h"
#include "gen_make_track.h"
#include "gen_track_files.h"
#include "services/rmd160.h"
#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <string>

// Generates the whole default data set into one directory and then writes a C++ source file
// holding the digest of its archive. The archive is built first, in memory, and the same bytes are
// written to disk and later hashed. The loose files follow in a chain that stops at the first
// failure, with text drawing set up before it and closed after it. The digest source comes last,
// so it is touched only when all the data was written.
static const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

static std::string digest_hex(const std::vector<uint8_t>& bytes)
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    size_t n = bytes.size() < 1048576 ? bytes.size() : 1048576; // the check reads the first mebibyte
    rmd160_update(&ctx, bytes.data(), (int32_t)n);
    rmd160_final(&ctx);
    char hex[41];
    // Each call writes two digits and a terminator that the next one overwrites; the last starts
    // at 38 and ends exactly at hex[40].
    for (int i = 0; i < 20; i++) snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
    return hex;
}

static bool write_digest_source(const std::string& path, const std::string& hex)
{
    std::string text = "// Made by skarvel_datagen: the digest of the first mebibyte of the generated zzzz.kaf.\n"
                       "extern const char vfs_data_digest[41];\n"
                       "const char vfs_data_digest[41] = \"" +
        hex + "\";\n";
    // Rewritten only when it changes, so that a data run does not force a relink.
    FILE* f = fopen(path.c_str(), "rb");
    if (f) {
        // One byte more than the text, so that a longer old file reads as a different size and is
        // not taken for equal.
        std::string old(text.size() + 1, '\0');
        size_t got = fread(&old[0], 1, old.size(), f);
        fclose(f);
        if (got == text.size() && old.compare(0, got, text) == 0) return true;
    }
    return gen_write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: skarvel_datagen OUTDIR DIGEST_SOURCE\n");
        return 1;
    }
    std::string out = argv[1];
    if (out.empty() || out.back() != '/') out += '/';
    // The result is not looked at: the directory may exist already, and one that could not be made
    // shows up as a failed write below.
    mkdir(out.c_str(), 0755);

    // zzzz.kaf: pictures made by arithmetic alone, so its bytes and digest never depend on a library.
    std::vector<gen_member> members;
    members.push_back({"title.ppm", gen_ppm_bytes(gen_title())});
    const char* sky_names[6] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm", "sky-u.ppm", "sky-env.ppm"};
    for (int face = 0; face < 6; face++) members.push_back({sky_names[face], gen_ppm_bytes(gen_sky(face))});
    std::vector<uint8_t> kaf = gen_kaf_bytes(members);
    if (!gen_write_file(out + "zzzz.kaf", kaf)) return 1;

    if (!gen_text_init(kFontPath)) return 1;
    bool ok = true;
    gen_canvas sheet;
    static char printable[95];
    // Fills in '!' to '~', codes 33 to 126. The 95th element stays zero because the array is
    // static, and it ends the string.
    for (int i = 0; i < 94; i++) printable[i] = (char)('!' + i);
    // Leading each step with ok skips the rest after a failure, yet still reaches gen_text_done.
    ok = ok && gen_font_sheet(sheet, printable, 1024, 48, 36, 1.0f, false) &&
        gen_write_png_rgba(out + "font.png", sheet);
    ok = ok && gen_font_sheet(sheet, "0123456789", 1024, 72, 86, 1.0f, true) &&
        gen_write_png_rgba(out + "numbers.png", sheet);
    ok = ok && gen_font_sheet(sheet, "0123456789", 512, 72, 86, 0.62f, true) &&
        gen_write_png_rgba(out + "numbers-condensed.png", sheet);
    ok = ok && gen_write_png_rgba(out + "tach.png", gen_tach());
    ok = ok && gen_write_png_rgba(out + "shifter.png", gen_shifter());
    ok = ok && gen_write_png_rgba(out + "pitboard.png", gen_pitboard());
    ok = ok && gen_object_assets(out) && gen_flagger_assets(out) && gen_flag_pictures(out);
    ok = ok && gen_bike_assets(out);
    ok = ok && gen_engine_sounds(out);
    ok = ok && gen_make_track(out, gen_quarry_spec()) && gen_make_track(out, gen_meadow_spec());
    ok = ok && gen_series(out);
    gen_text_done();
    if (!ok) {
        fprintf(stderr, "skarvel_datagen: failed\n");
        return 1;
    }
    return write_digest_source(argv[2], digest_hex(kaf)) ? 0 : 1;
}
