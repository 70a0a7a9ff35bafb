// Points series: loading, recording an event, ranking rounds and the standings files.
#include "race/series.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bike/bike.h"
#include "bike/bike_controls.h"
#include "common/globals.h"
#include "common/race_state.h"
#include "common/settings.h"
#include "platform/vexa.h"
#include "race/race_gates.h"
#include "race/results.h"
#include "services/mem.h"
#include "services/vf.h"
#include "services/vf_save.h"
#include "services/vfs.h"

// Keeps points series in memory and carries their standings from one event to the next.
// series_load_all parses the series files, reads the saved positions of each and ranks the rounds.
// When a race ends, series_record_event places the running event from the race table, ranks again
// and rewrites the standings file. active_series and active_event say which event is running and
// go back to -1 once it is recorded or dropped. Members are indexed alike throughout: the
// opponents first, then the player at index opponent_count.
series_state_set series_state = {nullptr, 0};
int32_t selected_series = 0;
int32_t active_series = -1;
int32_t active_event = -1;

// A quoted text (no quote inside) or one word, up to 1023 characters.
static bool read_text(vf_stream* in, char (&text)[1024])
{
    vf_scanf(in, " ");
    if (vf_peekc(in) == '"') {
        text[0] = 0;
        vf_getc(in);
        // Handled apart because a bracket conversion has to match at least one character and would
        // fail here.
        if (vf_peekc(in) == '"') { // an empty quoted text
            vf_getc(in);
            return true;
        }
        // The closing quote is required, so a quoted text longer than 1023 characters fails
        // instead of being cut short.
        return vf_scanf(in, "%1023[^\"]", text) == 1 && vf_getc(in) == '"';
    }
    return vf_scanf(in, "%1023s", text) == 1;
}

static int32_t installed_track(const char* dir)
{
    if (!track_dirs) return -1;
    for (int32_t i = 0; i < track_option.count && track_dirs[i]; i++)
        if (strcmp(track_dirs[i], dir) == 0) return i;
    return -1;
}

// One points value, clamped so that no series' totals can wrap.
static bool read_points(vf_stream* in, int32_t* out)
{
    // 1000 events of at most 1000000 points make 1000000000, which still fits 32 bits.
    if (vf_scanf(in, "%d", out) != 1) return false;
    *out = std::clamp<int32_t>(*out, -SERIES_POINTS_MAX, SERIES_POINTS_MAX);
    return true;
}

int32_t series_parse(vf_stream* in, series* s)
{
    // Static buffers are overwritten by the next read, so texts that must last go through
    // str_intern.
    static char text[1024];
    static char word[1024];
    *s = series{};
    if (!read_text(in, text)) return 0;
    s->title = str_intern(text);
    int32_t m = 0;
    if (vf_scanf(in, "%d %1023s", &m, word) != 2) return 0;
    // At most 159 opponents, because the player needs index m in the arrays of 160.
    if (m < 0 || m >= SERIES_MEMBERS) return 0; // m + 1 members, the player included
    s->opponent_count = m;
    // A word other than Novice or Amateur gives class 2.
    s->series_class = strcmp(word, "Novice") == 0 ? 0 : strcmp(word, "Amateur") == 0 ? 1 : 2;
    for (int32_t i = 0; i < m; i++)
        if (vf_scanf(in, "%d", &s->opponent_numbers[i]) != 1) return 0;
    int32_t e = 0;
    if (vf_scanf(in, "%d", &e) != 1 || e < 1 || e > SERIES_EVENTS_MAX) return 0;
    // Failures up to here return directly since nothing is allocated yet; from here on they have
    // to go through series_free.
    s->events = static_cast<series_event*>(mem_alloc(sizeof(series_event) * (size_t)e));
    memset(s->events, 0, sizeof(series_event) * (size_t)e);
    s->event_count = e;
    for (int32_t i = 0; i < e; i++) {
        series_event& ev = s->events[i];
        bool ok = read_text(in, text);
        if (ok) ev.name = str_intern(text);
        ok = ok && read_text(in, word);
        if (ok) ev.track = installed_track(word);
        // A track that is not installed rejects the whole series, not just this event. Once ok is
        // false the remaining reads are skipped.
        ok = ok && ev.track >= 0 && vf_scanf(in, "%d %d", &ev.minutes, &ev.laps) == 2;
        // Both points tables hold 160 values per event in the file, whatever the number of
        // opponents.
        for (int32_t k = 0; ok && k < SERIES_MEMBERS; k++) ok = read_points(in, &ev.moto_points[k]);
        for (int32_t k = 0; ok && k < SERIES_MEMBERS; k++) ok = read_points(in, &ev.round_points[k]);
        if (!ok) {
            series_free(s);
            return 0;
        }
        if (debug_level) vexa_log("  event %s (%s)\n", word, ev.name);
    }
    return 1;
}

void series_read_standings(vf_stream* in, series* s)
{
    const int32_t members = s->opponent_count + 1;
    int32_t line[SERIES_MEMBERS];
    s->events_done = 0;
    for (int32_t e = 0; e < s->event_count; e++) {
        // The line is read whole before it is stored, so a broken line leaves the event untouched.
        // With two opponents, "2 1 3" becomes positions 1, 0 and 2: the player came third.
        for (int32_t j = 0; j < members; j++)
            if (vf_scanf(in, "%d", &line[j]) != 1 || line[j] < 1 || line[j] > members) return;
        for (int32_t j = 0; j < members; j++) s->events[e].positions[j] = line[j] - 1;
        s->events_done++;
    }
}

void series_rank_rounds(series* s)
{
    const int32_t members = s->opponent_count + 1;
    // Wide totals: points set in memory need not have come through the reader's bounds.
    int64_t totals[SERIES_MEMBERS] = {};
    for (int32_t e = 0; e < s->events_done && e < s->event_count; e++) {
        series_event& ev = s->events[e];
        for (int32_t j = 0; j < members; j++) {
            int32_t p = ev.positions[j];
            if (p >= 0 && p < SERIES_MEMBERS) totals[j] += ev.moto_points[p];
        }
        // Points keep adding up over events until one closes the round; other events leave their
        // round_ranks alone.
        if (ev.round_points[0] == 0) continue;
        // Ranked members are marked apart from their totals: a member whose total happens to equal
        // the round's base is still ranked.
        bool ranked[SERIES_MEMBERS] = {};
        // Picks the best unranked member for each rank in turn. A tie goes to the better position
        // in the closing event: totals 45, 47, 45 with positions 0, 1, 2 give ranks 1, 0, 2.
        for (int32_t rank = 0; rank < members; rank++) {
            int32_t winner = -1;
            for (int32_t j = 0; j < members; j++) {
                if (ranked[j]) continue;
                if (winner < 0 || totals[j] > totals[winner] ||
                    (totals[j] == totals[winner] && ev.positions[j] < ev.positions[winner]))
                    winner = j;
            }
            if (winner < 0) break;
            ev.round_ranks[winner] = rank;
            ranked[winner] = true;
        }
        // Members restart from one common value, so the next round compares only the points earned
        // in it.
        for (int32_t j = 0; j < members; j++) totals[j] = -1000000;
    }
}

void series_place_event(series* s, const result_row* rows, int32_t count, int32_t final_table)
{
    if (s->events_done < 0 || s->events_done >= s->event_count) return;
    const int32_t m = s->opponent_count;
    series_event& ev = s->events[s->events_done];
    bool matched[SERIES_MEMBERS] = {};
    // Members not placed below stay last, and several may share that position.
    for (int32_t j = 0; j <= m; j++) ev.positions[j] = m;
    // p advances only for members of the series. If an outsider wins ahead of opponent 1, the
    // player and opponent 0, those three get positions 0, 1 and 2.
    int32_t p = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t slot = rows[i].slot;
        if (slot < 0 || slot >= RIDER_SLOTS) continue;
        bike* r = bike_slots[slot];
        if (rider_kinds[slot] == RIDER_LOCAL) {
            // A player recorded from the running order counts only when finished without cutting.
            if (final_table || (r && race_rider_finished(r) && results_cutting_penalty(r) == 0)) ev.positions[m] = p++;
            continue; // the player's own number never stands for an opponent
        }
        if (!r) continue;
        const char* number = bike_number_text(r);
        char text[16];
        for (int32_t k = 0; k < m; k++) {
            vf_snprintf(text, sizeof text, "%d", s->opponent_numbers[k]);
            // The numbers are compared as text, so a bike showing 07 does not match opponent 7.
            // matched lets two opponents with the same number take separate rows.
            if (!matched[k] && strcmp(text, number) == 0) {
                matched[k] = true;
                ev.positions[k] = p++;
                break;
            }
        }
    }
    s->events_done++;
    series_rank_rounds(s);
}

int32_t series_write_standings(const series* s)
{
    if (!s->standings_file) return 0;
    vf_save save;
    vf_stream* out = vf_save_begin(&save, s->standings_file);
    if (!out) return 0;
    for (int32_t e = 0; e < s->events_done && e < s->event_count; e++) {
        // Positions are written from 1, in the member order series_read_standings expects; its
        // reader skips the trailing space.
        for (int32_t j = 0; j <= s->opponent_count; j++) vf_printf(out, "%d ", s->events[e].positions[j] + 1);
        vf_printf(out, "\n");
    }
    return vf_save_end(&save);
}

// Clearing the pointers and the count makes a second call harmless. The title and event names are
// interned and are not freed here.
void series_free(series* s)
{
    free(s->events);
    free(s->standings_file);
    s->events = nullptr;
    s->standings_file = nullptr;
    s->event_count = 0;
}

static bool ends_with(const char* name, const char* suffix)
{
    // The length test keeps the pointer from going before the start of a short name. A name such
    // as cup.series_standings does not match ".series", so standings are not loaded as series.
    size_t n = strlen(name), k = strlen(suffix);
    return n >= k && strcmp(name + n - k, suffix) == 0;
}

int32_t series_load_all()
{
    for (int32_t i = 0; i < series_state.count; i++) series_free(&series_state.list[i]);
    free(series_state.list);
    series_state = {nullptr, 0};
    series* series_list = nullptr;
    const char* const* names = vfs_list();
    int32_t wanted = 0;
    for (int32_t i = 0; names && names[i]; i++)
        if (ends_with(names[i], ".series")) wanted++;
    if (wanted > 0) series_list = static_cast<series*>(mem_alloc(sizeof(series) * (size_t)wanted));
    int32_t loaded = 0;
    for (int32_t i = 0; names && names[i] && loaded < wanted; i++) {
        if (!ends_with(names[i], ".series")) continue;
        std::string name = std::string("@") + names[i];
        vf_stream* in = vf_open(name.c_str(), "rb");
        if (!in) continue;
        // loaded moves on only after success, so a file that fails to parse leaves its record to
        // the next one.
        series& s = series_list[loaded];
        int32_t ok = series_parse(in, &s);
        vf_close(in);
        if (!ok) continue;
        if (debug_level) vexa_log("series %s (%s)\n", names[i], s.title);
        std::string standings = name + "_standings";
        // Set after parsing, because series_parse resets the whole record.
        s.standings_file = static_cast<char*>(mem_alloc(standings.size() + 1));
        memcpy(s.standings_file, standings.c_str(), standings.size() + 1);
        if (vf_stream* st = vf_open(s.standings_file, "rb")) {
            series_read_standings(st, &s);
            vf_close(st);
        }
        series_rank_rounds(&s);
        loaded++;
    }
    if (loaded == 0) {
        free(series_list);
        series_list = nullptr;
    }
    series_state = {series_list, loaded};
    selected_series = 0;
    active_series = active_event = -1;
    return 1;
}

void series_record_event()
{
    if (active_series < 0) return;
    // The running event has to be the next one not yet done; otherwise it is dropped without being
    // recorded.
    if (active_series >= series_state.count || series_state.list[active_series].events_done != active_event) {
        active_series = active_event = -1;
        return;
    }
    series& s = series_state.list[active_series];
    const bool final_table = local_results_valid == 1;
    // With final results the player is placed where it stands; from the running order it must have
    // finished without cutting.
    series_place_event(&s, final_table ? results : standings, standings_count, final_table);
    active_series = active_event = -1;
    series_write_standings(&s);
}
