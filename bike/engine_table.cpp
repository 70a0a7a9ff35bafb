// "SOUNDTABLE" files, their raw 16-bit sample files and the run-long sample cache.
#include "bike/engine_sound.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "services/mem.h"
#include "services/vf.h"

// Turns text sound tables into memory and lists the ones that load. A request walks the list
// first, then opens the file and parses row keys, column keys and cells in that order. A cell
// names a raw sample file, which is decoded once and kept in a cache that several tables can
// share, so cells borrow their samples but own their remap arrays. A table joins the list after
// its whole file has parsed.
sound_table* sound_tables = nullptr;

namespace {

// A pointer to an entry lasts until the next push_back moves the vector. The sample block does not
// move, so cells copy its address and count instead of keeping the entry.
struct cached_samples {
    const char* name; // interned
    float* samples;
    int32_t count;
};
// Kept for the whole run (never destroyed, so the samples stay reachable until exit).
std::vector<cached_samples>& sample_cache = *new std::vector<cached_samples>;

// A negative r selects a format that takes the name alone; otherwise fmt takes row, column and
// name in that order.
void log_line(const char* fmt, int32_t r, int32_t c, const char* name)
{
    char text[600];
    if (r < 0)
        std::snprintf(text, sizeof text, fmt, name);
    else
        std::snprintf(text, sizeof text, fmt, r, c, name);
    con_print(text);
}

// Signed 16-bit little-endian mono; a trailing odd byte is ignored. Null when none could be read.
const cached_samples* load_samples(const char* name)
{
    for (const cached_samples& e : sample_cache)
        if (!std::strcmp(e.name, name)) return &e;
    vf_stream* s = engine_open_data(name);
    if (!s) return nullptr;
    std::vector<float> samples;
    uint8_t bytes[2048];
    int64_t held = 0;
    for (;;) {
        // An odd read splits a sample, so its last byte moves to bytes[0] and the next read lands
        // behind it: 5 bytes give two samples and one held byte.
        const int64_t got = vf_read(s, bytes + held, int64_t(sizeof bytes) - held);
        if (got <= 0) break;
        held += got;
        const int64_t whole = held & ~int64_t(1);
        // Bytes 00 80 form 0x8000, which is -32768 as int16 and becomes -1.0.
        for (int64_t i = 0; i < whole; i += 2)
            samples.push_back(float(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8))) / 32768.0f);
        if (held & 1) bytes[0] = bytes[whole];
        held &= 1;
    }
    vf_close(s);
    if (samples.empty() || samples.size() > size_t(INT32_MAX)) return nullptr;
    float* copy = static_cast<float*>(mem_alloc(samples.size() * sizeof(float)));
    std::memcpy(copy, samples.data(), samples.size() * sizeof(float));
    sample_cache.push_back({str_intern(name), copy, int32_t(samples.size())});
    return &sample_cache.back();
}

} // namespace

// Works on a half-read table, since the cells start zeroed and freeing a null remap does nothing.
// The samples stay with the cache, and unlinking from sound_tables is the caller's job.
void engine_table_free(sound_table* t)
{
    if (!t) return;
    for (int32_t i = 0; i < t->rows * t->columns; i++) std::free(t->cells[i].remap);
    std::free(t);
}

sound_table* engine_table_read(vf_stream* s, const char* name)
{
    int32_t rows = 0, columns = 0;
    if (vf_scanf(s, " SOUNDTABLE %d %d", &rows, &columns) != 2) return nullptr;
    // A table without cells cannot be played, and a huge one overflowed its allocation.
    if (rows <= 0 || columns <= 0 || int64_t(rows) * columns > ENGINE_TABLE_CELLS) return nullptr;
    const int32_t cells = rows * columns;
    const size_t name_length = std::strlen(name);
    char* block = static_cast<char*>(mem_alloc(sizeof(sound_table) + sizeof(sound_cell) * cells + name_length + 1));
    sound_table* t = reinterpret_cast<sound_table*>(block);
    t->next = nullptr;
    t->cells = reinterpret_cast<sound_cell*>(block + sizeof(sound_table));
    t->name = block + sizeof(sound_table) + sizeof(sound_cell) * cells;
    std::memcpy(t->name, name, name_length + 1);
    t->rows = rows;
    t->columns = columns;
    for (int32_t i = 0; i < cells; i++) t->cells[i] = sound_cell{};

    auto fail = [&]() -> sound_table* {
        engine_table_free(t);
        return nullptr;
    };
    for (int32_t r = 0; r < rows; r++) {
        float key;
        if (vf_scanf(s, " %f", &key) != 1) return fail();
        // Keys are repeated in each cell they govern: with 2 rows and 3 columns, row 1 fills cells
        // 3 to 5 and column 2 fills cells 2 and 5.
        for (int32_t c = 0; c < columns; c++) t->cells[r * columns + c].row_key = key;
    }
    for (int32_t c = 0; c < columns; c++) {
        float key;
        if (vf_scanf(s, " %f", &key) != 1) return fail();
        for (int32_t r = 0; r < rows; r++) t->cells[r * columns + c].column_key = key;
    }
    for (int32_t r = 0; r < rows; r++) {
        for (int32_t c = 0; c < columns; c++) {
            sound_cell& cell = t->cells[r * columns + c];
            std::vector<int32_t> remap;
            for (;;) {
                int32_t entry;
                if (vf_scanf(s, " %d", &entry) != 1) {
                    log_line("(%d, %d) Bad remap entry", r, c, "");
                    return fail();
                }
                // -1 ends the list, so a cell without a remap still needs a lone -1, and its remap
                // stays null.
                if (entry == -1) break;
                remap.push_back(entry);
            }
            float period = 0;
            char sample_name[1024] = "";
            if (vf_scanf(s, " %f %1023s", &period, sample_name) != 2) {
                log_line("(%d, %d) Error reading '%.512s'", r, c, sample_name);
                return fail();
            }
            // A period below one cycle divided by zero in the remap and the synthesis.
            if (!(period >= 1.0f && period < 2147483648.0f)) return fail();
            const cached_samples* samples = load_samples(sample_name);
            if (!samples) {
                log_line("(%d, %d) Error reading '%.512s'", r, c, sample_name);
                return fail();
            }
            cell.period = int32_t(period);
            cell.samples = samples->samples;
            cell.sample_count = samples->count;
            if (!remap.empty()) {
                cell.remap = static_cast<int32_t*>(mem_alloc(remap.size() * sizeof(int32_t)));
                cell.remap_count = int32_t(remap.size());
                // The unsigned remainder keeps entries in 0..period-1: with period 4, entry 7
                // becomes 3, and -2, taken as 4294967294, becomes 2.
                for (size_t i = 0; i < remap.size(); i++)
                    cell.remap[i] = int32_t(uint32_t(remap[i]) % uint32_t(cell.period));
            }
        }
    }
    return t;
}

sound_table* engine_table_get(const char* name)
{
    for (sound_table* t = sound_tables; t; t = t->next)
        if (!std::strcmp(t->name, name)) return t;
    sound_table* t = nullptr;
    if (vf_stream* s = engine_open_data(name)) {
        t = engine_table_read(s, name);
        vf_close(s);
    }
    // A failed table is not remembered, so the next request for the name tries the file again.
    if (!t) {
        log_line("Error reading '%.512s'", -1, 0, name);
        return nullptr;
    }
    t->next = sound_tables;
    sound_tables = t;
    return t;
}

void engine_tables_free()
{
    // next is read before the head is freed because it lives in that block.
    while (sound_tables) {
        sound_table* next = sound_tables->next;
        engine_table_free(sound_tables);
        sound_tables = next;
    }
}
