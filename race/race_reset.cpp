// The race reset and the time-trial restart.
#include "race/race_reset.h"

#include <cmath>
#include <cstring>
#include <malloc.h>
#include <string>

#include "bike/bike.h"
#include "bike/bike_contacts.h"
#include "bike/bike_controls.h"
#include "bike/engine_sound.h"
#include "bike/roost.h"
#include "common/globals.h"
#include "common/imports.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "platform/vexa.h"
#include "race/bike_setup.h"
#include "race/demo.h"
#include "race/lines.h"
#include "race/net_client.h"
#include "race/race_driver.h"
#include "race/race_gates.h"
#include "race/results.h"
#include "race/series.h"
#include "services/mdl.h"
#include "services/mem.h"
#include "services/mt.h"
#include "services/tex.h"
#include "services/vf.h"
#include "world/statue.h"
#include "world/ter.h"
#include "world/track.h"

// ---- the roster: 16 blocks of five numbers ----
namespace {
// Starts a race or a time trial from whatever state the last one left behind. race_reset closes
// demos, destroys the old bikes, sets the clock, loads a track if needed and then fills the slots
// through create_rider and create_demo_rider, which share race_grid_place and race_drop_bike.
// Robot identities come from a constant table built at start-up and handed out through
// roster_order and roster_next. The order matters: bikes need a loaded track to be dropped on, and
// marks, gates and results follow the bikes. A reset that finds no track returns early with every
// slot empty.
struct roster_block {
    const char* personality;
    const char* models[5];
    const char* gear; // digit per row, '-' = none
    const char* helmet;
    int32_t skinned_row; // -1 none, 0..4 one row with alt1 bike and wheels, 5 every row by gear
};
constexpr roster_block blocks[16] = {
    {"wendel", {"kite125", "kite125", "kite125", "kite125", "kite125"}, "12311", "123--", 3},
    {"wendel", {"swift125", "swift125", "swift125", "swift125", "swift125"}, "23112", "12231", 2},
    {"wendel", {"tern125", "tern125", "tern125", "tern125", "tern125"}, "31123", "-1231", 1},
    {"wendel", {"wren125", "wren125", "wren125", "wren125", "wren125"}, "1123-", "-1231", 0},
    {"dorran", {"tern250", "tern250", "tern250", "tern250", "tern250"}, "123-1", "123-2", -1},
    {"dorran", {"kite250f", "kite250f", "kite250f", "kite250f", "kite250f"}, "23-12", "31131", -1},
    {"dorran", {"wren250", "wren250", "wren250", "wren250", "swift250f"}, "3-123", "2-123", -1},
    {"dorran", {"swift250f", "swift250f", "swift250f", "swift250f", "swift250f_se(2006)"}, "-123-", "1231-", -1},
    {"wendel", {"tern250", "tern250", "tern250", "tern250", "tern250"}, "123-1", "31211", -1},
    {"wendel", {"kite250f", "kite250f", "kite250f", "kite250f", "kite250f"}, "23-12", "23-23", -1},
    {"wendel", {"wren250", "wren250", "wren250", "wren250", "wren250"}, "3-123", "11312", -1},
    {"wendel", {"swift250f", "swift250f", "swift250f", "swift250f", "swift250f_se(2006)"}, "-123-", "-123-", -1},
    {"halvor", {"tern250", "tern250", "tern250", "tern250", "tern250"}, "12121", "12121", 5},
    {"halvor", {"kite250f", "kite250f", "kite250f", "kite250f", "kite250f"}, "12121", "12121", 5},
    {"halvor", {"swift250f", "swift250f", "swift250f", "swift250f", "swift250f"}, "12121", "12121", 5},
    {"halvor", {"wren250", "wren250", "wren250", "wren250", "wren250"}, "12121", "12121", 5},
};

// Builds an interned name: prefix "rider_body" and digit '2' give "@rider_body-alt2.png". The
// std::string is temporary, so only the pointer from str_intern may be kept in the roster.
const char* texture(const char* prefix, char digit)
{
    if (digit == '-') return nullptr;
    return str_intern((std::string("@") + prefix + "-alt" + digit + ".png").c_str());
}

// Expands the 16 blocks into 80 rows, five per block; row 47 is entry 2 of block 9 and carries
// number "67". It runs while globals are initialised, so str_intern must already work then.
const roster_row* build_roster()
{
    // Static storage starts zeroed, so bike and wheels textures stay null for rows that match
    // neither skin case below.
    static roster_row rows[ROSTER_ROWS];
    for (int32_t i = 0; i < ROSTER_ROWS; i++) {
        const roster_block& b = blocks[i / 5];
        const int32_t k = i % 5;
        roster_row& r = rows[i];
        vf_snprintf(r.number, sizeof r.number, "%d", 20 + i);
        r.personality = b.personality;
        r.model = b.models[k];
        r.gear_texture = texture("rider_body", b.gear[k]);
        r.helmet_texture = texture("rider_head", b.helmet[k]);
        // k is 0 to 4, so a skinned_row of -1 or 5 can't match here. With 3, only the fourth row
        // of the block gets the alt1 bike and wheels.
        if (b.skinned_row == k) {
            r.bike_texture = texture(r.model, '1');
            r.wheels_texture = texture("wheels", '1');
        } else if (b.skinned_row == 5) {
            // The gear digit also picks the bike and wheels, so a row with gear '2' uses alt2
            // throughout and a '-' would leave both null.
            r.bike_texture = texture(r.model, b.gear[k]);
            r.wheels_texture = texture("wheels", b.gear[k]);
        }
    }
    return rows;
}
} // namespace

const roster_row* const robot_roster = build_roster();
int32_t roster_order[ROSTER_ROWS];
int32_t roster_next;
race_restart_state race_restart = {};

// Seeding also fixes what later mt_rand calls return until the next seeding, and race_reset draws
// its start tick from that same generator. An equal seed gives an equal order.
void race_shuffle_roster(uint32_t seed)
{
    for (int32_t i = 0; i < ROSTER_ROWS; i++) roster_order[i] = i;
    mt_seed(seed);
    for (int32_t i = ROSTER_ROWS - 1; i >= 1; i--) {
        // j is 0 to i - 1 and never i itself, which is what makes every row leave its place; using
        // i + 1 would turn this into an ordinary shuffle. The loop ends at i = 1, so the modulus
        // is never zero.
        int32_t j = (int32_t)((mt_rand() >> 16) % (uint32_t)i);
        int32_t t = roster_order[i];
        roster_order[i] = roster_order[j];
        roster_order[j] = t;
    }
    roster_next = 0;
}

int32_t race_start_tick_from(uint32_t random)
{
    // In double: the largest draws would round up to 15 s in a float and leave the range.
    const double r = (double)(random & 0x7fffffffu);
    // The draw is scaled to 0 up to 2 s, 13 s are added and the sum becomes ticks at 128 a second.
    // A draw of 0 gives 1664, 0x40000000 gives 14 s or 1792, and the largest gives 1919, so 1920
    // is never reached.
    return (int32_t)std::trunc((2.0 * r * (1.0 / 2147483648.0) + 13.0) * 128.0);
}

static bool online() { return net_client.socket >= 0; }

// Shows a progress message between the slow steps of a reset. Without a window, or when no frame
// can be begun, it does nothing and the reset goes on; a frame is ended only if it was begun.
static void loading_frame(const char* message)
{
    if (!window) return;
    vexa_frame* frame = vexa_gl_begin_frame(window);
    if (!frame) return;
    imports.ui_set_projection((float)frame->width, (float)frame->height);
    imports.loading_draw(message);
    vexa_gl_end_frame(window);
}

// Maps an old model name to its present one; an unlisted name, or null, comes back unchanged.
// Names from settings, the network and demos pass through here before bike_create.
static const char* legacy_name(const char* model)
{
    if (!model) return model;
    for (const auto& pair : legacy_bike_names)
        if (strcmp(pair[0], model) == 0) return pair[1];
    return model;
}

// Releases the voice before the bike it was set up with is destroyed. It leaves rider_kinds alone,
// so the caller must set the slot's kind. race_reset also runs it on slots that hold no bike, so
// both calls must cope with that.
static void empty_slot(int32_t slot)
{
    engine_voice_release(&engine_voices[slot]);
    bike_destroy(bike_slots[slot]);
    bike_slots[slot] = nullptr;
}

// Ends playback and recording together and drops the rider count, so that create_demo_rider finds
// nothing to hand out until another demo opens.
static void close_demos()
{
    vf_close(demo.demo_in);
    demo.demo_in = nullptr;
    demo_record_close();
    demo.demo_rider_count = 0;
}

// Positions fill the gates from left to right in index order, then start another row. With 40
// gates, position 45 is gate 5 in row 1, which stands (1 + 0.0625) * 10 = 10.625 ft from the gate
// along (sin a, cos a); row 0 stands 0.625 ft from it.
void race_grid_place(int32_t p, float* x, float* z, float* heading)
{
    const int32_t c = start_gates.count;
    if (c > 0) {
        const int32_t g = p % c, row = p / c;
        const float a = start_gates.angles[g];
        *x = start_gates.positions[g][0] + sinf(a) * ((float)row + 0.0625f) * 10.0f;
        *z = start_gates.positions[g][2] + cosf(a) * ((float)row + 0.0625f) * 10.0f;
        *heading = a;
        return;
    }
    // Without gates the riders stand 5 ft apart, from the middle of the field towards larger x.
    // With no terrain either, the line starts at the origin.
    const float field = current_terrain ? current_terrain->field_size : 0.0f;
    *x = (float)p * 5.0f + field / 2;
    *z = field / 2;
    *heading = 0;
}

// Only chooses a row and leaves roster_next where it is; create_rider advances it once the bike
// exists, so a row whose bike failed is offered again. Swapping keeps roster_order a permutation,
// so no robot is handed out twice.
int32_t race_take_robot(int32_t code)
{
    if (roster_next < 0 || roster_next >= ROSTER_ROWS) return -1;
    if (code != SLOT_ROBOT) {
        // Code 1045 asks for number "45". For the other codes this stays empty and the class test
        // below decides.
        char wanted[16] = "";
        if (code >= SLOT_ROBOT_NUMBER) vf_snprintf(wanted, sizeof wanted, "%d", code - SLOT_ROBOT_NUMBER);
        // Searches from the end and stops above roster_next. If no later row matches, the row
        // already next in line is used, whether it fits the wish or not, so a request for a number
        // that is already riding still yields a robot.
        for (int32_t k = ROSTER_ROWS - 1; k > roster_next; k--) {
            const roster_row& row = robot_roster[roster_order[k]];
            bool match = code == SLOT_ROBOT_125 ? strstr(row.model, "125") != nullptr
                : code == SLOT_ROBOT_250        ? strstr(row.model, "250") != nullptr
                                                : strcmp(row.number, wanted) == 0;
            if (match) {
                int32_t t = roster_order[k];
                roster_order[k] = roster_order[roster_next];
                roster_order[roster_next] = t;
                break;
            }
        }
    }
    return roster_order[roster_next];
}

int32_t race_start_position(int32_t from_server)
{
    return from_server >= 0 && from_server < RIDER_SLOTS ? from_server : -1;
}

// Compares whole folder names and stops at the count or at a null entry, whichever comes first.
static bool installed(const char* folder)
{
    if (!folder || !track_dirs) return false;
    for (int32_t i = 0; i < track_option.count && track_dirs[i]; i++)
        if (strcmp(track_dirs[i], folder) == 0) return true;
    return false;
}

// Only the demo's folder is checked against the installed tracks. The server's is returned as it
// is, and race_reset finds out from track_load whether it can be used.
const char* race_track_folder(const char* demo_folder, const char* server_folder)
{
    if (demo_folder && installed(demo_folder)) return demo_folder;
    if (server_folder) return server_folder;
    if (track_dirs && track_option.index >= 0 && track_option.index < track_option.count)
        return track_dirs[track_option.index];
    return nullptr;
}

// Fixes every gate at once, while starting_gates in the tick lowers them step by step from the
// factor stored here.
void race_set_gates(float f)
{
    // The full factor tilts the gate by 3 * 180 / 16 = 33.75 degrees about its own x axis; at 0
    // the rotation is the identity and the gate follows the ground frame.
    const float theta = f * 3.0f * (float)M_PI / 16.0f;
    const float rot[9] = {1, 0, 0, 0, cosf(theta), sinf(theta), 0, -sinf(theta), cosf(theta)};
    for (int32_t i = 0; i < start_gates.count; i++) {
        // Holds the factor from 0 to 1, not an angle. It is stored even when the gate has no
        // statue, so the array stays consistent for the tick.
        start_gates.drop_angles[i] = f;
        statue* s = track_statue(start_gates.statues[i]);
        if (start_gates.statues[i] < 0 || !s) continue;
        float g[9];
        ter_frame_at(g, s->position[0], s->position[2], s->heading);
        for (int32_t r = 0; r < 3; r++)
            for (int32_t c = 0; c < 3; c++)
                s->orientation[r * 3 + c] = g[r * 3] * rot[c] + g[r * 3 + 1] * rot[3 + c] + g[r * 3 + 2] * rot[6 + c];
    }
}

// Returns the height of the grid point at or below (x, z) with no interpolation, so the real
// ground there can be higher; race_drop_bike makes up for it by raising the bike. Without usable
// terrain the height is 0.
static float grid_height(float x, float z)
{
    const terrain* t = current_terrain;
    if (!t || !t->heights || t->side <= 0 || !(t->cell_size > 0)) return 0;
    auto index = [&](float v) {
        float f = v / t->cell_size;
        // Clamped as a float before the cast, so a position far outside the field lands on the
        // edge row instead of overflowing the integer or reading beyond the array. A NaN fails
        // both tests and becomes 0.
        int32_t i = f >= (float)(t->side - 1) ? t->side - 1 : f > 0 ? (int32_t)f : 0;
        return i;
    };
    return t->heights[index(z) * t->side + index(x)];
}

void race_drop_bike(bike* b, float x, float z, float heading)
{
    float y = grid_height(x, z);
    // Up to 1000 ft: a pose that touches at every height is a broken shape, not a reason to hang.
    for (int32_t tries = 0; tries < 4000; tries++) {
        // Every try begins again from the reset pose and sets the full height, so turns and moves
        // of earlier tries don't add up.
        bike_reset_pose(b);
        bike_orient(b, 0, 1, 0, heading);
        bike_translate(b, x, y, z);
        // Raised for the next try before the contact test; a bike that touches nothing stays at
        // the height just used. If all 4000 tries touch, it is left 999.75 ft above the first one.
        y += 0.25f;
        if (!bike_terrain_contacts(b)) break;
        // Contacts of a rejected height must not stay in the group, or the next world step would
        // push the bike with them.
        if (contact_group) dJointGroupEmpty(contact_group);
    }
}

// Gives null when the list isn't filled or the choice points outside it; bike_create then gets no
// texture name for that part.
static const char* skin_name(int32_t kind)
{
    const choice_option* choice = skin_choice(kind);
    const grow_array& list = skin_lists[kind];
    if (!choice || !list.data || choice->index < 0 || choice->index >= list.count) return nullptr;
    return static_cast<const char* const*>(list.data)[choice->index];
}

// Creates the rider of one slot (step 14).
static void create_rider(int32_t slot, int32_t code, bool network)
{
    // Offline the grid position is the slot number. Online the local rider uses the server's
    // position if it is within the grid, and otherwise falls back to the slot.
    int32_t position = slot;
    if (network && code == SLOT_LOCAL && race_start_position(net_client.start_position) >= 0)
        position = net_client.start_position;
    float x, z, heading;
    race_grid_place(position, &x, &z, &heading);
    // Online the other riders don't use the grid: slot 3 is put at x = 100, z = 25. They are
    // spread 25 ft apart until the network step of race_tick moves them.
    if (network && code != SLOT_LOCAL) {
        x = (float)(slot + 1) * 25.0f;
        z = 25.0f;
        heading = 0;
    }
    const char *number = nullptr, *model = nullptr, *gear = nullptr, *helmet = nullptr, *skin = nullptr,
               *wheels = nullptr, *personality = nullptr;
    int32_t kind = RIDER_FRAMES;
    if (code == SLOT_LOCAL) {
        kind = RIDER_LOCAL;
        if (network) {
            const net_slot& n = net_slots[slot];
            number = n.number, model = n.bike_model, gear = n.gear_skin, helmet = n.helmet_skin;
            skin = n.bike_skin, wheels = n.wheels_skin;
        } else {
            number = rider_number_option.buffer;
            model = bike_option.index >= 0 && bike_option.index < bike_option.count
                ? bike_option.texts[bike_option.index]
                : nullptr;
            gear = skin_name(SKIN_RIDER), helmet = skin_name(SKIN_HEAD);
            skin = skin_name(SKIN_BIKE), wheels = skin_name(SKIN_WHEELS);
        }
    } else if ((code >= SLOT_ROBOT && code <= SLOT_ROBOT_250) || code >= SLOT_ROBOT_NUMBER) {
        // Beyond the 80 rows of the roster a robot slot stays empty.
        int32_t row = race_take_robot(code);
        // Returning here leaves the slot with no bike and with the RIDER_FRAMES kind that
        // race_reset gave it before the call.
        if (row < 0) return;
        const roster_row& r = robot_roster[row];
        kind = RIDER_ROBOT;
        number = r.number, model = r.model, gear = r.gear_texture, helmet = r.helmet_texture;
        skin = r.bike_texture, wheels = r.wheels_texture, personality = r.personality;
    } else if (code == SLOT_REMOTE) {
        const net_slot& n = net_slots[slot];
        number = n.number, model = n.bike_model, gear = n.gear_skin, helmet = n.helmet_skin;
        skin = n.bike_skin, wheels = n.wheels_skin;
    } else {
        return; // codes no caller gives leave the slot empty
    }
    // Set before the bike is made and taken back if that fails, so a slot without a bike keeps
    // RIDER_FRAMES like the empty ones.
    rider_kinds[slot] = kind;
    bike* b = bike_create(legacy_name(model), slot, number ? number : "", gear, helmet, skin, wheels);
    if (!b) {
        rider_kinds[slot] = RIDER_FRAMES;
        return;
    }
    bike_slots[slot] = b;
    engine_voice_setup(&engine_voices[slot], b, bike_texture_name(b));
    race_drop_bike(b, x, z, heading);
    if (kind == RIDER_LOCAL) {
        // Read after the drop, because race_false_start measures how far the rider has moved from
        // exactly this point.
        const dReal* p = dBodyGetPosition(bike_frame_body(b));
        for (int32_t i = 0; i < 3; i++) race_restart.false_start_position[i] = (float)p[i];
        race_restart.false_start_hold = 0;
    }
    if (kind == RIDER_FRAMES)
        bike_disable(b);
    else
        bike_enable(b);
    if (kind == RIDER_ROBOT) {
        // The practice option gives every robot the same personality in place of the roster's.
        race_driver.set_personality(b, practice_option ? "tester" : personality);
        // Counted only now that the robot really rides; race_take_robot hands out the following
        // row next time.
        roster_next++;
    }
}

// A demo rider into an empty slot while the played demo has riders left.
static void create_demo_rider(int32_t slot, int32_t* demo_next)
{
    rider_kinds[slot] = RIDER_FRAMES;
    // Both tests leave the slot empty: no demo is playing, or its riders have all been placed in
    // earlier slots.
    if (!demo.demo_in || *demo_next >= demo.demo_rider_count) return;
    // Bound before the bike is made: a rider whose bike fails still owns its place in the frame set.
    demo_bind_slot(slot, *demo_next);
    // The index moves on whether or not the bike can be made, in step with the binding above, so
    // later slots still take the right demo rider.
    const demo_rider& d = demo.demo_riders[(*demo_next)++];
    float x, z, heading;
    race_grid_place(slot, &x, &z, &heading);
    bike* b = bike_create(legacy_name(d.model), slot, d.number ? d.number : "", d.gear_texture, d.helmet_texture,
                          d.bike_texture, d.wheels_texture);
    if (!b) return;
    bike_slots[slot] = b;
    engine_voice_setup(&engine_voices[slot], b, bike_texture_name(b));
    race_drop_bike(b, x, z, heading);
    // Demo riders follow recorded frames, so their bikes are disabled like those of remote riders.
    bike_disable(b);
}

// Needs the folder, the terrain and its heights together, so a load that stopped halfway counts as
// no track and the next reset loads again.
static bool track_loaded() { return track_dir != nullptr && current_terrain && current_terrain->heights; }

void race_set_lap_marks()
{
    // A duration of 0 means a race of laps. The halfway lap rounds up: 5 laps give 3, 4 give 2 and
    // 0 gives 0.
    if (race_clock.duration == 0) {
        race_clock.halfway_lap = (int32_t)(((int64_t)race_clock.laps + 1) / 2); // laps may be INT32_MAX
        race_clock.last_lap = race_clock.laps;
    } else {
        race_clock.halfway_lap = RACE_UNKNOWN;
        race_clock.last_lap = RACE_UNKNOWN;
    }
}

void race_reset(const int32_t* start_grid, int32_t play_demo, int32_t record_demo, int32_t duration, int32_t laps,
                int32_t robot_skill)
{
    // Online, only the network client starts races (the menus leave the server first).
    const bool network = online() && start_grid != nullptr;
    // The series event ends, the roster is shuffled.
    series_record_event();
    loading_frame("Resetting...");
    // Seeded with the tick the last race had reached, so this must run before the clock is set to
    // 0 below; otherwise each race would get the same order.
    race_shuffle_roster((uint32_t)race_clock.tick);
    // The lines of the last skill are written.
    loading_frame("Remembering lines...");
    if (track_loaded()) {
        // lines_skill still names the last race's skill here and the old track is still loaded.
        // Both change further down, so writing later would put the lines under the wrong skill or
        // track.
        if (lines_skill >= 0 && lines_skill < 3) lines_write_file(lines_file_names[lines_skill]);
        lines_store_clear();
    }
    // A demo left open by a reset whose track failed to load is closed here too.
    close_demos();
    // The previous race's bikes go.
    loading_frame("Cleaning up...");
    vexa_log("Deallocating bikes\n");
    // The bikes go before the track can be freed, and before any slot is filled again.
    for (int32_t i = 0; i < RIDER_SLOTS; i++) empty_slot(i);
    standings_count = 0;
    vexa_log("Finished deallocating bikes\n");
    // The race clock starts again.
    race_clock.tick = 0;
    race_clock.duration = duration;
    race_clock.laps = laps;
    race_clock.countdown_tick = 640;
    // A start tick is drawn even online, where the server's value then replaces it so that the
    // gate falls on the tick the server chose.
    race_clock.start_tick = race_start_tick_from(mt_rand());
    if (network) race_clock.start_tick = net_client.race_start_tick;
    time_trial = start_grid ? 0 : 1;
    // Which track: a demo's, else the server's, else the menu's.
    const char* demo_folder = nullptr;
    // Opened after the clock is set, since a demo header can bring its own start tick, which the
    // draw above would overwrite.
    if (play_demo && demo_play_open()) {
        demo_folder = demo.demo_track;
        if (!installed(demo_folder)) {
            // Not an installed track: the race runs as if no demo had been asked for.
            close_demos();
            demo_folder = nullptr;
        }
    }
    const char* folder = race_track_folder(demo_folder, network ? net_client.track_name : nullptr);
    if (!folder) return;
    // Load it unless it is loaded and unchanged.
    bool load = !track_loaded() || strcmp(track_dir, folder) != 0 || (network && current_terrain->modified) ||
        race_restart.force_reload;
    if (load) {
        race_restart.force_reload = 0;
        if (track_loaded()) track_free();
        // The new generations mark what was cached before this load as old, and the byte count
        // starts again, so the figure printed below covers textures counted since the load.
        texture_generation++;
        model_generation++;
        texture_bytes = 0;
        // track_dir keeps pointing into this string after the function returns, so it must be
        // static. The copy also keeps the name valid when the demo or the server's buffer that
        // supplied the folder changes.
        static std::string chosen;
        chosen = folder;
        track_dir = chosen.data();
        // A failed load ends the reset with no bikes; track_loaded decides next time whether to
        // load again.
        if (!track_load()) return;
    }
    // Online the ground may not be edited.
    if (network) current_terrain->locked = 1;
    // The start grid's slots.
    int32_t grid[RIDER_SLOTS];
    if (!start_grid) {
        last_lap_time = 0;
        best_lap = 0;
        for (int32_t& code : grid) code = SLOT_EMPTY;
        grid[0] = SLOT_LOCAL;
        // 38400 ticks are 300 s, far past a drawn start of under 15 s plus the 10 s in which gates
        // may still move, so the gates are laid flat below.
        race_clock.tick = 38400;
    } else {
        memcpy(grid, start_grid, sizeof grid);
    }
    // The first occupied slot.
    int32_t first = -1;
    for (int32_t i = 0; i < RIDER_SLOTS && first < 0; i++)
        if (grid[i] != SLOT_EMPTY) first = i;
    // An empty grid becomes a race of one robot, unless a demo plays; then create_demo_rider fills
    // the slots from 0 on and the view starts there.
    if (first < 0) {
        if (!demo.demo_in)
            grid[0] = SLOT_ROBOT;
        else
            viewed_rider = 0;
    } else {
        viewed_rider = first;
    }
    // The local rider takes the view from the first occupied slot. Only the first local code
    // counts; further ones are emptied, and a demo rider may then take those slots.
    bool local_seen = false;
    for (int32_t i = 0; i < RIDER_SLOTS; i++) {
        if (grid[i] != SLOT_LOCAL) continue;
        if (!local_seen)
            viewed_rider = i;
        else
            grid[i] = SLOT_EMPTY;
        local_seen = true;
    }
    // The robots' lines for their skill, and their plans.
    lines_skill = robot_skill;
    // Lines are read, then thinned, then turned into plans. The order is fixed because each step
    // works on what the one before left, and robots need the plans when they start to drive.
    lines_read_file(robot_skill);
    loading_frame("Analyzing lines...");
    lines_thin_crowded();
    race_driver.make_plans();
    // One bike per occupied slot.
    loading_frame("Loading bikes...");
    int32_t demo_next = 0;
    for (int32_t slot = 0; slot < RIDER_SLOTS; slot++) {
        // Set before the slot is filled, because create_rider has early returns that don't touch
        // the kind.
        rider_kinds[slot] = RIDER_FRAMES;
        if (grid[slot] == SLOT_EMPTY)
            create_demo_rider(slot, &demo_next);
        else
            create_rider(slot, grid[slot], network);
    }
    // Recording, roost and the picked lines start afresh; the caches drop what the track left unused.
    if (record_demo) demo_record_open();
    roost_reset();
    if (line_store) lines_clear_picked();
    char text[64];
    vf_snprintf(text, sizeof text, "%d MB texture memory used\n", (int)(texture_bytes >> 20));
    con_print(text);
    // The purges wait until track and bikes have asked for their files; run earlier, they would
    // drop entries the new race is about to use.
    tex_purge_unused();
    mdl_purge_unused();
    // What the last race freed goes back to the system: its holes would otherwise add to the
    // resident size race after race.
    malloc_trim(0);
    // A time trial starts long after the gates fell: they lie flat from the start.
    race_set_lap_marks();
    // A normal start compares 0 s with at least 23 s and leaves the gates standing; a time trial
    // compares 300 s and finds them down.
    const bool gates_down =
        race_clock.tick * (double)tick_seconds > race_clock.start_tick * (double)tick_seconds + 10.0;
    race_set_gates(gates_down ? 0.0f : 1.0f);
    // The first tick of recording, playback and the time trial.
    if (time_trial) race_time_trial_restart();
    // race_tick hasn't run yet, so the state at the start is recorded or played here, in the same
    // order as in the tick.
    if (demo.demo_out) demo_record_tick();
    if (demo.demo_in) demo_play_tick();
    // Results, the viewed rider, the set-up of a local rider and the free camera.
    local_results_valid = 0;
    // Must run after the bikes are made and before the view is checked, which falls back on the
    // first entry of the standings.
    results_update();
    if (viewed_rider < 0 || viewed_rider >= RIDER_SLOTS || !bike_slots[viewed_rider])
        viewed_rider = standings_count > 0 ? standings[0].slot : 0;
    // Clears contacts left by dropping the bikes, so the first world step starts with none.
    if (contact_group) dJointGroupEmpty(contact_group);
    bike* viewed = viewed_rider >= 0 && viewed_rider < RIDER_SLOTS ? bike_slots[viewed_rider] : nullptr;
    if (viewed && rider_kinds[viewed_rider] == RIDER_LOCAL) cfg_apply_bike_setup(viewed);
    if (viewed) {
        const dReal* p = dBodyGetPosition(bike_frame_body(viewed));
        imports.set_free_camera((float)p[0], (float)p[1] + 5.0f, (float)p[2]);
    }
}

void race_time_trial_restart()
{
    close_demos();
    for (int32_t i = 1; i < RIDER_SLOTS; i++) {
        empty_slot(i);
        rider_kinds[i] = RIDER_FRAMES;
    }
    bike* b = bike_slots[0];
    // With first_lap_gates at 12 this is crossing 10, one before crossing 11, where trial_lap in
    // the tick starts its timing. Short tracks are held at 0.
    int32_t k = first_lap_gates - 2 > 0 ? first_lap_gates - 2 : 0;
    if (b && gate_count > 0) {
        int32_t gate = race_crossing_gate(k, nullptr);
        if (gate >= 0) {
            const timing_gate& g = gates[gate];
            // The heading is the reverse of the gate's direction as an angle: direction (0, -1)
            // gives 0 and (1, 0) gives -90 degrees.
            race_drop_bike(b, g.position[0], g.position[2], atan2f(-g.direction[0], -g.direction[2]));
        }
    }
    if (contact_group) dJointGroupEmpty(contact_group);
    if (b) race_rewind_to_gate(b, k);
    // The drop moved the rider: nothing recorded before it may join what comes after.
    if (b) race_driver.line_teleport(b);
    last_lap_time = 0;
    results_update();
}
