// Writers for the generated files: RGBA PNG (the game itself only writes RGB and 16-bit grey),
// binary PPM and the .kaf archive (which the game only reads).
#include "gen.h"
#include <png.h>
#include <cstdio>
#include <string>

// Writes to a neighbouring ".tmp" file and renames it onto path once complete, so a failed write
// leaves an existing file as it was. The PNG writer ends here too.
bool gen_write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::string tmp = path + ".tmp";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "Can't open '%.950s'\n", tmp.c_str());
        return false;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write. Its
    // result matters because buffered data may only fail to reach the disk at this point.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) { // never leave half a file under the real name
        remove(tmp.c_str());
        fprintf(stderr, "Can't write '%.950s'\n", path.c_str());
        return false;
    }
    return true;
}

// libpng calls this repeatedly with pieces of the encoded file; the io pointer is the vector given
// to png_set_write_fn.
static void png_to_vector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Given a null flush function, libpng would use its default, which treats the io pointer as a
// FILE.
static void png_no_flush(png_structp) {}

bool gen_write_png_rgba(const std::string& path, const gen_canvas& c, int32_t zlib_level)
{
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Declared before setjmp, so that a jump back does not skip its construction or destruction.
    std::vector<png_bytep> rows(c.height);
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // libpng reports errors by jumping back here; nothing has reached the disk yet.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, png_to_vector, png_no_flush);
    png_set_compression_level(png, zlib_level);
    png_set_IHDR(png, info, c.width, c.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The rows point into the canvas without copying.
    for (int32_t y = 0; y < c.height; y++) rows[y] = const_cast<png_bytep>(&c.rgba[(size_t)y * c.width * 4]);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return gen_write_file(path, bytes);
}

std::vector<uint8_t> gen_ppm_bytes(const gen_canvas& c)
{
    std::string header = "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    out.reserve(out.size() + (size_t)c.width * c.height * 3);
    // Alpha is dropped. A 2 by 1 canvas gives an 11-byte header and 6 bytes of colour.
    for (size_t i = 0; i < c.rgba.size(); i += 4) out.insert(out.end(), &c.rgba[i], &c.rgba[i] + 3);
    return out;
}

// A text directory of "size path" lines ended by "-", then the members back to back.
std::vector<uint8_t> gen_kaf_bytes(const std::vector<gen_member>& members)
{
    // Both loops must keep the same order, since a member's position follows only from the sizes
    // listed before it.
    std::string dir;
    for (const gen_member& m : members) dir += std::to_string(m.bytes.size()) + " " + m.name + "\n";
    dir += "-\n";
    std::vector<uint8_t> out(dir.begin(), dir.end());
    for (const gen_member& m : members) out.insert(out.end(), m.bytes.begin(), m.bytes.end());
    return out;
}
