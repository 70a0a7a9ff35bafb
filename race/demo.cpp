// Recorded demos: the header, recording, playback, the time-trial ghost and seeking.
#include "race/demo.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "bike/bike_frame.h"
#include "bike/engine_sound.h"
#include "common/globals.h"
#include "common/option.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "race/net_client.h"
#include "race/race_gates.h"
#include "race/net_history.h"
#include "race/race_tick.h"
#include "race/results.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vf_save.h"
#include "services/vfs.h"
#include "world/track.h"

// Shared by recording, playback and seeking: a non-null demo_out means a recording is running, and
// a non-null demo_in means a demo is open for playback.
demo_state demo;

static const char default_demo[] = "@demos/default.skdemo";
static vf_save demo_save; // the recording goes to a temporary file until it ends whole

static bool online() { return net_client.socket >= 0; }

static std::string track_file(const char* name) { return std::string("@") + (track_dir ? track_dir : "") + "/" + name; }

// ---- recorded riders ----

int32_t demo_slot_recorded(int32_t slot)
{
    // The result is 0 or 1, so demo_record_open can add it up as a count. An empty slot is never
    // recorded.
    if (slot < 0 || slot >= RIDER_SLOTS || !bike_slots[slot]) return 0;
    const int32_t kind = rider_kinds[slot];
    if (!online()) return kind == RIDER_LOCAL || kind == RIDER_ROBOT;
    // Online, the local rider counts unless the start position equals RIDER_SLOTS; riders driven
    // by frames count too, which they do not offline.
    if (kind == RIDER_LOCAL) return net_client.start_position != RIDER_SLOTS;
    return kind == RIDER_FRAMES || kind == RIDER_ROBOT;
}

// ---- recording ----

static const char* field(const char* s) { return s ? s : ""; }

void demo_record_open()
{
    // A second call while a recording runs changes nothing, so the header is written once per
    // recording.
    if (demo.demo_out) return;
    const std::string name = time_trial ? track_file("lastlap.skdemo") : std::string(default_demo);
    vf_stream* s = vf_save_begin(&demo_save, name.c_str());
    if (!s) return;
    int32_t count = 0;
    // Playback takes this count as the number of frames in each set. The per-tick writers ask
    // demo_slot_recorded again, so its answers must stay the same until the recording closes, or
    // the sets no longer match the header.
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) count += demo_slot_recorded(slot);
    vf_printf(s, "SK05 %d %d %d %d\n", count, race_clock.duration, race_clock.laps, race_clock.start_tick);
    vf_printf(s, "%s\n", field(track_dir));
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!demo_slot_recorded(slot)) continue;
        const bike* b = bike_slots[slot];
        const char *gear, *skin, *wheels, *helmet;
        if (online()) {
            // Online the skin names come from the network slot; offline they are asked of the bike
            // itself. The model name and the number come from the bike in both cases.
            const net_slot& n = net_slots[slot];
            gear = n.gear_skin, skin = n.bike_skin, wheels = n.wheels_skin, helmet = n.helmet_skin;
        } else {
            gear = bike_gear_texture_name(b), skin = bike_texture_name(b);
            wheels = bike_wheels_texture_name(b), helmet = bike_helmet_texture_name(b);
        }
        // Each rider takes two lines: five fields parted by bars, then the number. A null name is
        // written as an empty field, so the bars keep their places.
        vf_printf(s, "%s|%s|%s|%s|%s\n%s\n", field(bike_model_name(b)), field(gear), field(skin), field(wheels),
                  field(helmet), field(bike_number_text(b)));
    }
    demo.demo_out = s;
}

// A recording that cannot take a whole frame set ends: a later set would land misaligned. The demo
// recorded before stays.
static void record_failed()
{
    // The stream tells who owns it: one begun through demo_save has to be abandoned through it,
    // and another is simply closed.
    if (demo.demo_out == demo_save.stream)
        vf_save_abandon(&demo_save);
    else
        vf_close(demo.demo_out); // a stream given to the module, not one of its saves
    demo.demo_out = nullptr;
}

void demo_record_tick()
{
    if (!demo.demo_out) return;
    if (online()) {
        demo_record_frame_online();
        return;
    }
    // Frames go out in slot order, the order of the header's rider rows, because a frame carries
    // no slot number of its own in the file.
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!demo_slot_recorded(slot)) continue;
        uint8_t frame[STATE_FRAME_BYTES];
        bike_pack_frame(bike_slots[slot], frame);
        if (vf_write(demo.demo_out, frame, STATE_FRAME_BYTES) != STATE_FRAME_BYTES) return record_failed();
    }
    if (vf_flush(demo.demo_out) != 0) record_failed();
}

void demo_record_frame_online()
{
    if (!demo.demo_out) return;
    // The set written lies 127 ticks back: at tick 200 it is the one for tick 73, and nothing is
    // written before tick 127.
    const int32_t t = race_clock.tick - 127;
    if (t < 0) return;
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        if (!demo_slot_recorded(slot)) continue;
        uint8_t frame[STATE_FRAME_BYTES];
        net_history_frame(slot, frame, t);
        if (rider_kinds[slot] != RIDER_LOCAL &&
            (race_clock.tick - net_slots[slot].last_update_tick) * (double)tick_seconds >= 1.0) {
            // A remote rider with no update for a second or more still gets a frame, with these
            // bytes cleared. Leaving the frame out would shift every later one in the file.
            memset(frame, 0, 9);
            frame[37] = frame[38] = 0;
        }
        if (vf_write(demo.demo_out, frame, STATE_FRAME_BYTES) != STATE_FRAME_BYTES) return record_failed();
    }
    if (vf_flush(demo.demo_out) != 0) record_failed();
}

void demo_record_close()
{
    bool saved = false;
    if (demo.demo_out && demo.demo_out == demo_save.stream) {
        // The save's own result decides whether the rename below may happen; a failed save leaves
        // the chosen name unused.
        saved = vf_save_end(&demo_save);
    } else if (demo.demo_out) {
        vf_close(demo.demo_out);
        saved = true;
    }
    demo.demo_out = nullptr;
    // Only this recording takes the name: an older default demo is not it.
    if (demo.demo_name[0] && saved) vf_rename(default_demo, (std::string("@demos/") + demo.demo_name).c_str());
    // The name is cleared whether or not it was used, so it serves one recording only.
    demo.demo_name[0] = 0;
}

int32_t demo_set_name(const char* name)
{
    // The name is later joined to "@demos/", so separators and the two dot names are refused to
    // keep it a plain file name there. A refused name leaves the one set before in place.
    if (!name || !name[0] || strlen(name) > DEMO_NAME_MAX || strpbrk(name, "/\\") || !strcmp(name, ".") ||
        !strcmp(name, ".."))
        return 0;
    strcpy(demo.demo_name, name);
    return 1;
}

// ---- the header ----

// One line with its newline into buffer; its length, or -1 when nothing or no newline came.
static int32_t read_line(vf_stream* s, char* buffer)
{
    if (!vf_gets(s, buffer, DEMO_LINE_BYTES)) return -1;
    const size_t n = strlen(buffer);
    if (n == 0 || buffer[n - 1] != '\n') return -1;
    // The length includes the newline, so the header reader can add up lengths to find where the
    // frames begin.
    return (int32_t)n;
}

// A skin name from a header: kept only when it is an installed skin of its kind (a ".png" data file
// whose name the kind's list would show); anything else (paths, unknown files) gives the row default.
static const char* skin_of_kind(const char* name, int32_t kind)
{
    if (!name || name[0] != '@' || !vfs_data_name_ok(name + 1)) return nullptr;
    const size_t n = strlen(name);
    // The length is compared first, since a tail longer than the name would put the pointer before
    // its start.
    auto ends = [&](const char* tail) { return n >= strlen(tail) && strcmp(name + n - strlen(tail), tail) == 0; };
    if (!ends(".png") || ends("_norm.png") || ends("_spec.png")) return nullptr;
    const char* slash = strrchr(name, '/');
    const char* base = slash ? slash + 1 : name + 1;
    bool prefixed = false;
    // A kind with a prefix of its own must match that one; a kind without one may match any entry
    // of bike_skin_prefixes.
    if (skin_prefixes[kind]) {
        prefixed = strncmp(base, skin_prefixes[kind], strlen(skin_prefixes[kind])) == 0;
    } else {
        for (const char* prefix : bike_skin_prefixes)
            if (prefix && strncmp(base, prefix, strlen(prefix)) == 0) prefixed = true;
    }
    int gzip = 0;
    if (!prefixed || !vfs_lookup(name + 1, &gzip) || gzip) return nullptr;
    return str_intern(name);
}

int32_t demo_read_header(vf_stream* s, int32_t* format, int32_t* riders, int32_t* duration, int32_t* laps,
                         int32_t* start_tick, const char** track, demo_rider* table, int32_t* header_size)
{
    // The first bad line ends the read with 0. The other results are set only at the end, but
    // table rows may already be filled by then, so the caller must discard them on failure.
    char line[DEMO_LINE_BYTES];
    int32_t size = 0, n = read_line(s, line);
    if (n < 0 || strncmp(line, "SK", 2) != 0) return 0;
    size += n;
    // "SK05": the format's two digits run straight into the first number. Read as scanf reads it:
    // whatever follows the last number it takes is not looked at.
    int32_t v[5] = {0, 0, 0, 0, DEMO_START_TICK};
    // "SK05 2 300 5 0" gives format 5, 2 riders, duration 300, 5 laps and start tick 0. "SK04 2
    // 300" stops after three numbers, which leaves one lap and DEMO_START_TICK.
    const int32_t got = vf_sscanf(line, "SK%d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4]);
    // The rider count is bounded by RIDER_SLOTS because it drives the writes into table.
    if (got < 3 || (v[0] != 4 && v[0] != 5) || v[1] < 0 || v[1] > RIDER_SLOTS || v[2] < 0) return 0;
    const int32_t lap_count = got >= 4 ? v[3] : 1;
    if (lap_count < 0) return 0;
    if ((n = read_line(s, line)) < 0) return 0;
    size += n;
    line[n - 1] = 0;
    const char* folder = str_intern(line);
    for (int32_t i = 0; i < v[1]; i++) {
        if ((n = read_line(s, line)) < 0) return 0;
        size += n;
        line[n - 1] = 0;
        const char* fields[5] = {};
        char* p = line;
        // Splits the row in place. A short row such as "A|B" fills the first two fields and leaves
        // the rest null, which skin_of_kind turns into the default skin.
        for (int32_t f = 0; f < 5 && p; f++) {
            char* bar = strchr(p, '|');
            if (bar) *bar = 0;
            fields[f] = p;
            p = bar ? bar + 1 : nullptr;
        }
        demo_rider& r = table[i];
        r.model = str_intern(fields[0]);
        r.gear_texture = skin_of_kind(fields[1], SKIN_RIDER);
        r.bike_texture = skin_of_kind(fields[2], SKIN_BIKE);
        r.wheels_texture = skin_of_kind(fields[3], SKIN_WHEELS);
        r.helmet_texture = skin_of_kind(fields[4], SKIN_HEAD);
        if ((n = read_line(s, line)) < 0) return 0;
        size += n;
        line[n - 1] = 0;
        // Keeps at most three characters of the number, so "1234" becomes "123"; a shorter one
        // already ends at its own terminator. The size was added before the cut, so the header
        // size still covers the full line.
        line[3] = 0;
        r.number = str_intern(line);
    }
    *format = v[0], *riders = v[1], *duration = v[2], *laps = lap_count;
    *start_tick = v[4];
    *track = folder;
    *header_size = size;
    return 1;
}

// An installed track folder: one of the track list's.
static bool installed_track(const char* folder)
{
    if (!folder || !track_dirs) return false;
    for (int32_t i = 0; i < track_option.count && track_dirs[i]; i++)
        if (strcmp(track_dirs[i], folder) == 0) return true;
    return false;
}

int32_t demo_play_open()
{
    // The previous demo's track, riders and slot bindings go first, so a failed open leaves none
    // of them behind. Slots must be bound again with demo_bind_slot after each open.
    demo.demo_track = nullptr;
    memset(demo.demo_riders, 0, sizeof demo.demo_riders);
    for (int32_t& r : demo.demo_slot_rider) r = -1;
    // An explicit path wins, then the track's fastest lap in a time trial, then the default demo.
    std::string name = demo.demo_path ? demo.demo_path : time_trial ? track_file("fastlap.skdemo") : default_demo;
    demo.demo_rider_count = 0;
    vf_close(demo.demo_in);
    demo.demo_in = vf_open(name.c_str(), "rb");
    if (!demo.demo_in) return 0;
    int32_t format, riders, duration, laps, start_tick, size;
    const char* folder;
    if (!demo_read_header(demo.demo_in, &format, &riders, &duration, &laps, &start_tick, &folder, demo.demo_riders,
                          &size) ||
        !installed_track(folder)) {
        memset(demo.demo_riders, 0, sizeof demo.demo_riders);
        vf_close(demo.demo_in);
        demo.demo_in = nullptr;
        return 0;
    }
    demo.demo_track = folder;
    demo.demo_rider_count = riders;
    demo.demo_format = format;
    demo.demo_header_size = size;
    // The race clock takes the demo's limits only once the header and the track have both passed;
    // a refused demo leaves the clock as it was.
    race_clock.duration = duration;
    race_clock.laps = laps;
    race_clock.start_tick = start_tick;
    return 1;
}

// ---- playback ----

void demo_bind_slot(int32_t slot, int32_t index)
{
    if (slot < 0 || slot >= RIDER_SLOTS) return;
    // An index out of range unbinds the slot, and demo_play_tick then skips it.
    demo.demo_slot_rider[slot] = index >= 0 && index < RIDER_SLOTS ? index : -1;
}

void demo_play_tick()
{
    if (!demo.demo_in) return;
    const int32_t size = bike_state_frame_size(demo.demo_format);
    const int32_t n = demo.demo_rider_count;
    if (size <= 0 || n <= 0) return;
    // The whole set at once: every rider's frame sits at its own place in it.
    static uint8_t set[(size_t)RIDER_SLOTS * STATE_FRAME_BYTES];
    const int64_t got = vf_read(demo.demo_in, set, (int64_t)n * size);
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        const int32_t i = demo.demo_slot_rider[slot];
        if (i < 0 || i >= n || !bike_slots[slot] || rider_kinds[slot] != RIDER_FRAMES) continue;
        // A short read still serves the riders whose frames came whole. With 3 riders, 40-byte
        // frames and 100 bytes read, the first two are applied; the third needs 120, so it keeps
        // its state and its engine falls silent.
        if ((int64_t)(i + 1) * size <= got) {
            bike_apply_frame(bike_slots[slot], set + (size_t)i * size, demo.demo_format, 1);
            engine_voices[slot].gain = 1.0f;
        } else {
            engine_voices[slot].gain = 0.0f;
        }
    }
}

// ---- seeking ----

// A recorded line would span the jump (no line samples are taken over it): both buffers start over,
// spoiled.
static void spoil_lines()
{
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        bike* b = bike_slots[slot];
        if (!b) continue;
        for (grow_array& line : b->line_records) line.count = 0;
        b->line_record_flags |= 3u;
    }
}

void demo_seek(float seconds)
{
    if (!demo.demo_in || demo.demo_out || demo.demo_rider_count <= 0) return;
    // One bike that is not driven by frames blocks the seek, since the file holds nothing to move
    // it to the new time.
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++)
        if (bike_slots[slot] && rider_kinds[slot] != RIDER_FRAMES) return;
    if (demo.accurate_skip && seconds > 0) {
        // Time runs at 128 ticks a second, so 2 seconds are 256 ticks. A step below one tick, such
        // as 0.005 seconds, truncates to the present tick and does nothing.
        const int32_t target = (int32_t)(race_clock.tick + seconds * 128.0);
        if (target <= race_clock.tick) return;
        const int32_t density = roost_frequency;
        // Held at zero while the skipped ticks run in full, then restored.
        roost_frequency = 0;
        while (race_clock.tick < target) race_tick();
        roost_frequency = density;
        return;
    }
    // Aims two sets short of the target, because sets k and k + 1 are applied to reach it. From
    // tick 1000, one second ahead gives k = 1126; sets 1126 and 1127 are applied and the clock
    // ends at 1128. A target before the start is clamped to set 0.
    double wanted = race_clock.tick + seconds * 128.0 - 2.0;
    const int32_t k = wanted < 0 ? 0 : (int32_t)wanted;
    const int64_t set_bytes = (int64_t)demo.demo_rider_count * bike_state_frame_size(demo.demo_format);
    const int64_t position = demo.demo_header_size + (int64_t)k * set_bytes;
    // The two frame sets the jump applies must both be there; a target beyond them changes nothing.
    const int64_t end = demo.demo_in->consumed + (demo.demo_in->push_back >= 0 ? -1 : 0) + vf_bytes_left(demo.demo_in);
    // With a 60-byte header and 100-byte sets, k = 10 puts the position at 1060 and needs the data
    // to reach 1260. The end takes off a pushed-back byte, which would otherwise be counted twice.
    // Compressed demos are not moved by this path.
    if (demo.demo_in->gzip || position + 2 * set_bytes > end) return;
    // Worked out from the bytes consumed, not from the clock. The division rounds down, so the
    // test below multiplies back to make sure the stream stands exactly between two sets.
    const int64_t next = (demo.demo_in->consumed - demo.demo_header_size) / set_bytes; // set the next tick reads
    if (race_clock.tick < k + 2 && next >= 0 && next <= k + 1 &&
        demo.demo_in->consumed == demo.demo_header_size + next * set_bytes) {
        // Forward: the skipped frames are applied one by one and their gate crossings counted, so the
        // running order and the results stay right without running the whole race tick.
        spoil_lines();
        for (int64_t j = next; j <= k + 1; j++) {
            // The clock follows each set, so a gate crossing found in it gets the tick at which it
            // happened and not the target's.
            race_clock.tick = (int32_t)j;
            demo_play_tick();
            for (int32_t slot = 0; slot < RIDER_SLOTS; slot++)
                if (bike_slots[slot]) autopilot_gate_and_learn(bike_slots[slot]);
        }
        race_clock.tick = k + 2;
        return;
    }
    // Taken for jumps back, and for forward ones when the stream is not at a usable set. It comes
    // before the changes to gates, lines and clock, so a failed seek leaves them alone.
    if (!vf_seek(demo.demo_in, position)) return;
    if (race_clock.tick > k + 2) {
        bool rewound = false;
        for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
            bike* b = bike_slots[slot];
            if (!b) continue;
            int32_t g = race_gates_passed(b);
            // Takes back crossings later than the new time, newest first, along with ones that
            // have no valid tick. If the last two gates fell at ticks 900 and 1100 and the target
            // is 1000, the one at 1100 goes and the loop stops at 900.
            while (g > 0 && (race_gate_tick(b, g - 1) < 0 || race_gate_tick(b, g - 1) > k + 2)) {
                race_rewind_to_gate(b, --g);
                rewound = true;
            }
        }
        // Results already worked out may rest on crossings just taken back, so they are marked
        // invalid before the update.
        if (rewound) local_results_valid = 0;
        results_update();
    }
    spoil_lines();
    // The two calls read sets k and k + 1 in turn, which leaves the stream at set k + 2, in step
    // with the clock.
    race_clock.tick = k + 2;
    demo_play_tick();
    demo_play_tick();
}

// ---- the time-trial ghost ----

int32_t demo_keep_fastest_lap(const char* track_folder)
{
    if (!track_folder) return 0;
    const std::string folder = std::string("@") + track_folder + "/";
    vf_stream* in = vf_open((folder + "lastlap.skdemo").c_str(), "rb");
    if (!in) return 0;
    vf_save save;
    // The copy goes through a save of its own, separate from demo_save, so it does not disturb the
    // recording's state.
    vf_stream* out = vf_save_begin(&save, (folder + "fastlap.skdemo").c_str());
    if (!out) {
        vf_close(in);
        return 0;
    }
    bool ok = true;
    uint8_t block[1024];
    int64_t n;
    // A short write marks the copy as failed but the loop reads on to the end; the save is then
    // abandoned, and no partial copy is completed as the fastest lap.
    while ((n = vf_read(in, block, sizeof block)) > 0)
        if (vf_write(out, block, n) != n) ok = false;
    vf_close(in);
    if (!ok) {
        vf_save_abandon(&save);
        return 0;
    }
    return vf_save_end(&save);
}
