// Tile types from "tileinfo" (keyword lines) and "texturelist" (one tile a line), and tile words.
#include "world/tileinfo.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "services/img.h"
#include "services/mem.h"
#include "services/tex.h"
#include "services/vf.h"

// Pictures come from the texture and image caches; tests may point this at a source of their own.
ter_picture_source ter_pictures = {tex_get, img_get, tex_name_of, img_name_of};

static const float MIN_CURVE_SPEED = 1.0f / 1048576.0f; // 2^-20: speeds are divided by

static void warn(const char* text) { con_print(text); }

// One line of at most TILE_LINE_MAX characters; a CR, an LF or a CR LF ends it, the rest of a longer
// line is skipped. Returns 0 at the end of the file when nothing was read.
static int read_line(vf_stream* s, char* line)
{
    // The end of the file counts only when it is the very first character, so a last line without
    // a line end is still returned. The buffer needs TILE_LINE_MAX + 1 bytes for the terminator.
    int n = 0, c = vf_getc(s);
    if (c < 0) return 0;
    while (c >= 0 && c != '\n' && c != '\r') {
        if (n < TILE_LINE_MAX) line[n++] = (char)c;
        c = vf_getc(s);
    }
    if (c == '\r' && vf_peekc(s) == '\n') vf_getc(s);
    line[n] = 0;
    return 1;
}

static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A decimal number at p (leading blanks, optional sign, digits with one '.', optional exponent), as the
// file layer's reader takes it: no infinities, no hexadecimal. Advances p past it.
static bool read_number(const char*& p, double* out)
{
    // Works on a copy, so p stays where it was when the read fails.
    const char* q = p;
    while (*q == ' ' || *q == '\t' || *q == '\r' || *q == '\n' || *q == '\f' || *q == '\v') q++;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    // Needed because from_chars would itself take "inf", "nan" and a second minus sign. After this
    // check the text starts with a digit, or with a point and a digit.
    if (!(*q >= '0' && *q <= '9') && !(*q == '.' && q[1] >= '0' && q[1] <= '9')) return false;
    double v = 0;
    // Reads the longest number and leaves the rest: "1.5abc" gives 1.5 with p at the 'a', and
    // "0x10" gives 0 with p at the 'x'. A value out of range is an error.
    auto r = std::from_chars(q, q + strlen(q), v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v)) return false;
    *out = negative ? -v : v;
    p = r.ptr;
    return true;
}

static int read_numbers(const char* p, double* out, int want)
{
    // Stops at the first failure; entries of out from the returned count on are not set.
    int n = 0;
    while (n < want && read_number(p, &out[n])) n++;
    return n;
}

void roost_type_default(roost_type* r)
{
    *r = roost_type{};
    r->kind = ROOST_NONE;
    r->texture = ter_pictures.get_texture("@roost.png");
    r->count = 10;
    r->dig = 1;
    r->slip_threshold = 4;
    r->slow_angle = (float)(M_PI / 2);
    r->fast_angle = (float)(M_PI / 16);
    r->slow_speed = 0;
    r->fast_speed = 64;
    r->size = 0.25f;
    r->grow = 4;
    r->drag = 0.5f;
    r->vscale = 1;
    r->randomize = 15;
    for (int i = 0; i < 4; i++) r->colour[i] = 255;
    r->fade[0] = r->fade[1] = r->fade[2] = 0;
    // Stored fades are 1/128 of the number in the file, so this default equals "fade_a=-256".
    r->fade[3] = -2;
}

void tile_desc_reset(tile_desc* t)
{
    *t = tile_desc{};
    // Speed 0 marks a point as unused, since points read from tileinfo are raised to at least
    // MIN_CURVE_SPEED. Point 0 gets speed 1 below, which leaves a curve of one constant value.
    for (int i = 0; i < TILE_CURVE_POINTS; i++) {
        t->friction[i] = 1.0f;
        t->friction_speed[i] = 0;
        t->roll[i][0] = 5;
        t->roll[i][1] = 15;
        t->roll_speed[i] = 0;
    }
    t->friction_speed[0] = 1.0f;
    t->roll_speed[0] = 1.0f;
    roost_type_default(&t->roost[0]);
    for (int i = 1; i < TILE_ROOST_TYPES; i++) t->roost[i] = t->roost[0];
}

static void fetch_picture(tile_desc* t, const char* name, int32_t software)
{
    if (software) {
        // Locals take the result, so a failed lookup leaves the tile with null pixels and zero
        // sizes whatever it wrote.
        uint8_t* pixels = nullptr;
        int32_t w = 0, h = 0;
        if (ter_pictures.get_image(name, &pixels, &w, &h)) {
            t->pixels = pixels;
            t->width = w;
            t->height = h;
        }
    } else {
        t->texture = ter_pictures.get_texture(name);
    }
}

// The texture name without a leading '@' and without its folder part.
static std::string short_name(const char* name)
{
    // "@maps/dirt.png" becomes "dirt.png", the form that part_names compares against.
    if (*name == '@') name++;
    const char* slash = strrchr(name, '/');
    return slash ? std::string(slash + 1) : std::string(name);
}

// Does the name's part [p, p+len) equal the short name up to its first '.'?
static bool part_names(const char* p, size_t len, const char* short_name)
{
    // The lengths must agree too, so for "dirt.png" the part "dirt" matches and "dir" does not.
    const char* dot = strchr(short_name, '.');
    size_t n = dot ? (size_t)(dot - short_name) : strlen(short_name);
    return n == len && strncmp(p, short_name, len) == 0;
}

static int32_t find_kind(const char* p, size_t len, const char* const* names, int32_t count)
{
    // The first match wins when two types share a name.
    for (int32_t i = 0; i < count; i++)
        if (names[i] && part_names(p, len, names[i])) return i;
    return -1;
}

// Splits a name of the form first-second-mask and packs it into a word. With dirt as type 2 and
// grass as type 5, "dirt-grass-0110.png" gives 2 * 65536 + 5 * 256 + 6 = 132358. The result is -1
// when there is no dash or the first part is unknown, and -256 when the first part is known but
// the second is missing or unknown.
int32_t tileinfo_parse_name(const char* name, const char* const* names, int32_t count)
{
    const char* dash1 = strchr(name, '-');
    if (!dash1) return -1;
    int32_t a = find_kind(name, (size_t)(dash1 - name), names, count);
    if (a < 0) return -1;
    const char* second = dash1 + 1;
    // A variant of one type gets that type's plain word: "dirt-alt3.png" with dirt as type 2 gives
    // 131584. The digit is required, so a type whose name merely begins with "alt" can still be a
    // second part.
    if (strncmp(second, "alt", 3) == 0 && second[3] >= '0' && second[3] <= '9') return a * 65536 + a * 256;
    const char* dash2 = strchr(second, '-');
    if (!dash2) return -256;
    int32_t b = find_kind(second, (size_t)(dash2 - second), names, count);
    if (b < 0) return -256;
    int32_t mask = 0;
    for (int i = 0; i < 4; i++) {
        char c = dash2[1 + i]; // stops at the terminator, which is no '0' or '1'
        // The leftmost digit is worth 8 and the last 1. Any other character within the four clears
        // the whole mask, so "01x0" gives 0.
        if (c == '1') {
            mask |= 8 >> i;
        } else if (c != '0') {
            mask = 0;
            break;
        }
    }
    return a * 65536 + b * 256 + mask;
}

// Runs after the whole list is read, because a name may refer to a type that comes later. A tile
// with no name, or whose name gives -1, gets its own index in both places; -256 is stored as it
// is.
static void make_words(tile_desc* tiles, int32_t count, const std::string* names)
{
    const char* list[TILE_TYPES_MAX];
    for (int32_t i = 0; i < count; i++) list[i] = names[i].c_str();
    for (int32_t t = 0; t < count; t++) {
        int32_t w = names[t].empty() ? -1 : tileinfo_parse_name(list[t], list, count);
        tiles[t].word = w == -1 ? t * 65536 + t * 256 : w;
    }
}

// ---- roost items ----

// The byte a colour or fade value leaves: truncated to a 16-bit integer, its low byte.
static uint8_t low_byte(double v)
{
    // Clamped first because converting a double outside the integer's range is undefined. Inside
    // the range the low byte wraps: 300 leaves 44 and -2 leaves 254, which read as a signed byte
    // is -2 again.
    if (v > 2147483647.0) v = 2147483647.0;
    if (v < -2147483648.0) v = -2147483648.0;
    return (uint8_t)((uint32_t)(int64_t)v & 0xff);
}

// The number after a roost key; 0 with a warning naming the key (its '=' dropped) when there is none.
static double roost_value(const char* p, const char* key, size_t key_length)
{
    double v = 0;
    if (!read_number(p, &v)) {
        v = 0;
        char message[128];
        snprintf(message, sizeof message, "tileinfo warning: bad %.*s\n", (int)(key_length - 1), key);
        warn(message);
    }
    return v;
}

static bool is_item_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\b';
}

static void roost_item(roost_type* r, const std::string& item)
{
    struct field {
        const char* key;
        float* value;
    };
    const char* text = item.c_str();
    if (strncmp(text, "texture=", 8) == 0) {
        r->texture = ter_pictures.get_texture(text + 8);
        return;
    }
    if (strncmp(text, "splash=", 7) == 0) {
        // Only a nonzero number changes the kind; "splash=0" or an unreadable value leaves the
        // kind as it was, without a warning.
        const char* p = text + 7;
        double v = 0;
        if (read_number(p, &v) && v != 0) r->kind = ROOST_SPLASH;
        return;
    }
    // The keys include their '=', so the prefix test tells "r=" from "randomize=" whatever the
    // order of the tables.
    const field floats[] = {
        {"count=", &r->count},
        {"dig=", &r->dig},
        {"slip_threshold=", &r->slip_threshold},
        {"slow_angle=", &r->slow_angle},
        {"fast_angle=", &r->fast_angle},
        {"slow_speed=", &r->slow_speed},
        {"fast_speed=", &r->fast_speed},
        {"size=", &r->size},
        {"grow=", &r->grow},
        {"drag=", &r->drag},
        {"vscale=", &r->vscale},
        {"randomize=", &r->randomize},
    };
    struct byte_field {
        const char* key;
        uint8_t* value;
        bool fade;
    };
    const byte_field bytes[] = {
        {"r=", &r->colour[0], false},
        {"g=", &r->colour[1], false},
        {"b=", &r->colour[2], false},
        {"a=", &r->colour[3], false},
        {"fade_r=", (uint8_t*)&r->fade[0], true},
        {"fade_g=", (uint8_t*)&r->fade[1], true},
        {"fade_b=", (uint8_t*)&r->fade[2], true},
        {"fade_a=", (uint8_t*)&r->fade[3], true},
    };
    char message[128];
    for (const field& f : floats) {
        size_t n = strlen(f.key);
        if (strncmp(text, f.key, n) != 0) continue;
        // A key without a readable number still stores 0, replacing the default.
        double v = roost_value(text + n, f.key, n);
        *f.value = (float)v;
        return;
    }
    for (const byte_field& f : bytes) {
        size_t n = strlen(f.key);
        if (strncmp(text, f.key, n) != 0) continue;
        double v = roost_value(text + n, f.key, n);
        // Truncation towards zero follows, so -256 gives -2 while anything between -128 and 128
        // gives 0.
        if (f.fade) v = (double)(float)v * (1.0 / 128.0);
        *f.value = low_byte(v);
        return;
    }
    snprintf(message, sizeof message, "tileinfo warning: unknown roost parameter '%.40s'\n", text);
    warn(message);
}

// Items split at separators; a double quote opens a part that keeps separators, the quotes dropped.
static void roost_items(roost_type* r, const char* p)
{
    for (;;) {
        while (*p && is_item_separator(*p)) p++;
        if (!*p) return;
        std::string item;
        bool quoted = false;
        // Quotes may open in the middle of an item, as in texture="my roost.png", which stays one
        // item. An unclosed quote runs to the end of the line.
        while (*p && (quoted || !is_item_separator(*p))) {
            if (*p == '"')
                quoted = !quoted;
            else
                item += *p;
            p++;
        }
        roost_item(r, item);
    }
}

// ---- tileinfo ----

// Sorts the first n points of a curve by speed, ascending, keeping the order of equal speeds.
static void sort_curve(float* values, int stride, float* speeds, int n)
{
    // Insertion sort; the strict comparison is what keeps equal speeds in file order. Points from
    // n on are not touched.
    for (int i = 1; i < n; i++)
        for (int j = i; j > 0 && speeds[j - 1] > speeds[j]; j--) {
            std::swap(speeds[j - 1], speeds[j]);
            // Values move in groups of stride so that they stay with their speed: 1 for friction,
            // 2 for the pairs of the rolling curve.
            for (int k = 0; k < stride; k++) std::swap(values[(j - 1) * stride + k], values[j * stride + k]);
        }
}

int32_t tileinfo_read(vf_stream* s, int32_t software, tile_desc* tiles)
{
    static char line[TILE_LINE_MAX + 1];
    std::string names[TILE_TYPES_MAX];
    std::string name;
    // Collects the settings of one tile until an addtile line stores it. Settings after the last
    // addtile are dropped.
    tile_desc cur;
    tile_desc_reset(&cur);
    int friction_points = 0, roll_points = 0, roosts = 0;
    int32_t count = 0;
    char message[1100];
    // The count is tested first, so nothing more is read from the stream once the table is full.
    while (count < TILE_TYPES_MAX && read_line(s, line)) {
        const char* p = line;
        while (is_space(*p)) p++;
        if (!*p) continue;
        const char* key = p;
        while (*p && !is_space(*p)) p++;
        std::string keyword(key, (size_t)(p - key));
        while (*p == ' ' || *p == '\t') p++;
        const char* value = p; // the line reader already cut it at the CR or LF
        if (keyword == "texture") {
            fetch_picture(&cur, value, software);
            name = value;
        } else if (keyword == "friction") {
            double v[2];
            // A bad line warns and uses up no point; further numbers after the second are ignored.
            if (read_numbers(value, v, 2) < 2) {
                warn("tileinfo warning: bad friction parameters\n");
            } else if (friction_points >= TILE_CURVE_POINTS) {
                warn("tileinfo warning: too many friction points\n");
            } else {
                // The value comes first and the speed second: "friction 0.8 0" stores 0.8 at the
                // minimum speed, and a negative friction becomes 0. The first point replaces the
                // default one.
                cur.friction[friction_points] = v[0] < 0 ? 0.0f : (float)v[0];
                cur.friction_speed[friction_points] = v[1] < MIN_CURVE_SPEED ? MIN_CURVE_SPEED : (float)v[1];
                friction_points++;
            }
        } else if (keyword == "roll_resist") {
            double v[3];
            if (read_numbers(value, v, 3) < 3) {
                warn("tileinfo warning: bad roll_resist parameters\n");
            } else if (roll_points >= TILE_CURVE_POINTS) {
                warn("tileinfo warning: too many roll_resist points\n");
            } else {
                cur.roll[roll_points][0] = v[0] < 0 ? 0.0f : (float)v[0];
                cur.roll[roll_points][1] = v[1] < 0 ? 0.0f : (float)v[1];
                cur.roll_speed[roll_points] = v[2] < MIN_CURVE_SPEED ? MIN_CURVE_SPEED : (float)v[2];
                roll_points++;
            }
        } else if (keyword == "roost") {
            if (roosts >= TILE_ROOST_TYPES) {
                warn("tileinfo warning: too many roost types\n");
            } else {
                // Starts from the defaults, not from the roost line before it. The items then
                // apply in order, so a repeated key takes its last value and splash can replace
                // the kind set here.
                roost_type* r = &cur.roost[roosts++];
                roost_type_default(r);
                r->kind = ROOST_DIRT;
                roost_items(r, value);
            }
        } else if (keyword == "addtile") {
            // The file may list points in any order, so they are sorted before the copy. With no
            // points read, the default curve stays.
            sort_curve(cur.friction, 1, cur.friction_speed, friction_points);
            sort_curve(&cur.roll[0][0], 2, cur.roll_speed, roll_points);
            tiles[count] = cur;
            names[count] = short_name(name.c_str());
            count++;
            tile_desc_reset(&cur);
            name.clear();
            // The counters must restart together with cur, or the next tile's points would land
            // after unused entries.
            friction_points = roll_points = roosts = 0;
        } else {
            snprintf(message, sizeof message, "tileinfo warning: Unknown identifier '%.950s'\n", keyword.c_str());
            warn(message);
        }
    }
    make_words(tiles, count, names);
    return count;
}

// ---- texturelist ----

int32_t texturelist_read(vf_stream* s, int32_t software, tile_desc* tiles)
{
    static char line[TILE_LINE_MAX + 1];
    std::string names[TILE_TYPES_MAX];
    int32_t count = 0;
    while (count < TILE_TYPES_MAX && read_line(s, line)) {
        const char* p = line;
        while (is_space(*p) || *p == '\f' || *p == '\v') p++;
        if (!*p) continue;
        // The same values as tile_desc_reset gives, used when the line does not begin with three
        // numbers.
        double f = 1, a = 5, b = 15;
        const char* rest = p;
        double v[3];
        const char* q = p;
        int n = 0;
        while (n < 3 && read_number(q, &v[n])) n++;
        // The three numbers count only when a blank or the line's end follows. "1 5 15 dirt.png"
        // sets the values and names dirt.png, but "1 5 15b.png" and "1 5 dirt.png" are names as a
        // whole.
        if (n == 3 && (*q == 0 || is_space(*q))) {
            f = v[0];
            a = v[1];
            b = v[2];
            while (is_space(*q)) q++;
            rest = q;
        }
        // The '@' goes into the picture lookup; short_name drops it again for the matching of
        // names.
        std::string name = std::string("@") + rest;
        tile_desc* t = &tiles[count];
        tile_desc_reset(t);
        // Every point gets the same value, so the curve is constant; the speeds stay as
        // tile_desc_reset left them.
        for (int i = 0; i < TILE_CURVE_POINTS; i++) {
            t->friction[i] = (float)f;
            t->roll[i][0] = (float)a;
            t->roll[i][1] = (float)b;
        }
        t->roost[0].kind = ROOST_DIRT;
        fetch_picture(t, name.c_str(), software);
        names[count] = short_name(name.c_str());
        count++;
    }
    make_words(tiles, count, names);
    return count;
}

// ---- into the terrain ----

void ter_store_tile(terrain* t, int32_t index, const tile_desc* tile)
{
    // An index outside the table is ignored without a message.
    if (index < 0 || index >= TILE_TYPES_MAX) return;
    for (int i = 0; i < TILE_CURVE_POINTS; i++) {
        t->friction_values[index][i] = tile->friction[i];
        t->friction_speeds[index][i] = tile->friction_speed[i];
        t->rolling_pairs[index][i][0] = tile->roll[i][0];
        t->rolling_pairs[index][i][1] = tile->roll[i][1];
        t->rolling_speeds[index][i] = tile->roll_speed[i];
    }
    for (int i = 0; i < TILE_ROOST_TYPES; i++) t->roost_types[index][i] = tile->roost[i];
    t->tile_textures[index] = tile->texture;
    // The pointer is copied, not the picture, so the terrain and the descriptor share the same
    // pixels.
    t->tile_pixels[index] = tile->pixels;
    t->tile_widths[index] = tile->width;
    t->tile_heights[index] = tile->height;
    t->tile_words[index] = tile->word;
}

static int store_tiles(terrain* t, const tile_desc* tiles, int32_t count)
{
    // Entries from count on keep what they held before; tile_count tells how many are current.
    for (int32_t i = 0; i < count; i++) ter_store_tile(t, i, &tiles[i]);
    t->tile_count = count;
    return 1;
}

int tileinfo_parse(terrain* t, vf_stream* s)
{
    // Static storage is shared by successive calls, so just the first n entries belong to this
    // read.
    static tile_desc tiles[TILE_TYPES_MAX];
    // texture_method must be set before this call: 1 fetches pixels, any other value fetches
    // textures.
    int32_t n = tileinfo_read(s, t->texture_method == 1, tiles);
    return store_tiles(t, tiles, n);
}

int texturelist_parse(terrain* t, vf_stream* s)
{
    static tile_desc tiles[TILE_TYPES_MAX];
    int32_t n = texturelist_read(s, t->texture_method == 1, tiles);
    return store_tiles(t, tiles, n);
}
