// Points series: the ".series" reader's bounds, standings lines, placing an event and ranking rounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/settings.h"
#include "race/results.h"
#include "race/series.h"
#include "race_fixture.h"
#include "services/vf.h"

namespace {

// Shared setup for these tests: the game's global track list is replaced by two names, so a track
// index of 0 or 1 in a parsed series can be checked. Member initialisers save the old globals when
// the fixture is constructed, before SetUp overwrites them, and TearDown puts them back for the
// tests that follow. A typical test builds a text with text(), reads it into s with parse(), fills
// rider records through the base fixture and then calls the series functions.
class Series : public RaceRecords {
protected:
    char quarry[8] = "quarry";
    char meadow[8] = "meadow";
    char* dirs[3] = {quarry, meadow, nullptr};
    char** saved_dirs = track_dirs;
    int32_t saved_count = track_option.count;
    series s = {};

    void SetUp() override
    {
        RaceRecords::SetUp();
        track_dirs = dirs;
        track_option.count = 2;
    }
    // Runs after every test, also when s was never parsed or was already freed by the test, so
    // series_free has to accept a zeroed and an already freed series.
    void TearDown() override
    {
        series_free(&s);
        track_dirs = saved_dirs;
        track_option.count = saved_count;
        active_series = active_event = -1;
        RaceRecords::TearDown();
    }
    // A line of points for SERIES_MEMBERS places: three values falling by 5, then zeros.
    // points(25) gives "25 20 15 0 ...". points(0) gives "0 -5 -10 0 ...", whose first value of 0
    // marks an event that closes no round.
    static std::string points(int32_t first)
    {
        std::string text;
        for (int32_t i = 0; i < SERIES_MEMBERS; i++) text += std::to_string(i < 3 ? first - 5 * i : 0) + " ";
        return text;
    }
    // A series text: title, M and class, numbers, then events on the given tracks.
    static std::string text(const std::string& head, const std::vector<std::string>& tracks)
    {
        // The event count goes straight after the head, so the head must end with the last
        // opponent number, or with the class when there are no opponents. Each event then gets its
        // name, track, "0 3" (the 3 is read as laps) and two lines of points: those of the event,
        // then those of the round.
        std::string t = head + " " + std::to_string(tracks.size()) + "\n";
        for (const std::string& track : tracks)
            t += "\"Moto one\" " + track + " 0 3\n" + points(25) + "\n" + points(0) + "\n";
        return t;
    }
    // Goes through a real file, because series_parse reads from a vf_stream. Returns -1 when the
    // file can't be opened, which a test can tell from the parser's own 0 for a rejected text. It
    // doesn't free s first: a test that parses twice calls series_free in between.
    int32_t parse(const std::string& body)
    {
        write_file(home + "t.series", body);
        vf_stream* in = vf_open("@t.series", "rb");
        if (!in) return -1;
        int32_t ok = series_parse(in, &s);
        vf_close(in);
        return ok;
    }
};

TEST_F(Series, ReadsTitleClassNumbersAndEvents)
{
    ASSERT_EQ(parse(text("\"Spring Cup\" 2 Amateur 20 45", {"quarry", "meadow"})), 1);
    EXPECT_STREQ(s.title, "Spring Cup");
    EXPECT_EQ(s.opponent_count, 2);
    EXPECT_EQ(s.series_class, 1);
    EXPECT_EQ(s.opponent_numbers[1], 45);
    ASSERT_EQ(s.event_count, 2);
    EXPECT_STREQ(s.events[0].name, "Moto one");
    EXPECT_EQ(s.events[1].track, 1);
    EXPECT_EQ(s.events[0].laps, 3);
    EXPECT_EQ(s.events[0].moto_points[1], 20);
    series_free(&s);
    ASSERT_EQ(parse(text("Cup 0 Pro", {"quarry"})), 1); // one word; an unknown class is Expert
    EXPECT_EQ(s.series_class, 2);
}

// Each case must be refused without leaving events behind, apart from the first, which holds the
// largest accepted field: 159 opponents and the player make 160 members. The two i32-sized counts
// check that a number from the file is bounded before anything is sized by it.
TEST_F(Series, OutOfBoundsAndBrokenFilesAreLeftOut)
{
    std::string many = "Big 159 Expert";
    for (int32_t i = 0; i < 159; i++) many.append(" ").append(std::to_string(20 + i));
    std::string too_many = "Big 160 Expert";
    for (int32_t i = 0; i < 160; i++) too_many.append(" ").append(std::to_string(20 + i));
    struct {
        const char* name;
        std::string body;
        int32_t ok;
    } cases[] = {
        {"159 opponents", text(many, {"quarry"}), 1},
        {"160 opponents", text(too_many, {"quarry"}), 0},
        {"negative opponents", text("Cup -1 Expert", {"quarry"}), 0},
        {"largest i32 opponents", text("Cup 2147483647 Expert", {"quarry"}), 0},
        {"no events", "Cup 1 Expert 20 0\n", 0},
        {"absurd event count", "Cup 1 Expert 20 2000000000\n\"a\" quarry 0 3\n", 0},
        {"track not installed", text("Cup 1 Expert 20", {"../../etc"}), 0},
        {"points cut short", text("Cup 1 Expert 20", {"quarry"}).substr(0, 200), 0},
        {"number missing", "Cup 2 Expert 20", 0},
        {"unterminated title", "\"Cup 1 Expert 20", 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(parse(c.body), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(s.events, nullptr) << c.name;
        }
        // Also runs after a refused text, so a failed parse must leave s in a state that can be
        // freed and parsed into again.
        series_free(&s);
    }
}

// Each line holds one event, with a place from 1 for each member; two opponents and the player
// make three members. Reading keeps the whole lines before the first bad one, and the last case
// shows that a fourth line is ignored when the series has three events.
TEST_F(Series, StandingsLinesStopAtTheFirstBadOne)
{
    ASSERT_EQ(parse(text("Cup 2 Novice 20 45", {"quarry", "quarry", "quarry"})), 1);
    struct {
        const char* lines;
        int32_t done;
    } cases[] = {
        {"3 1 2 \n1 2 3 \n", 2}, {"3 1 2 \n1 2", 1}, // truncated
        {"3 1 2 \n1 4 3 \n", 1},                     // 4 is no position of 3 members
        {"0 1 2 \n", 0},         {"-7 1 2 \n", 0},   {"1 2 3 \n2 3 1 \n3 1 2 \n1 2 3 \n", 3},
    };
    for (auto& c : cases) {
        write_file(home + "t.series_standings", c.lines);
        vf_stream* in = vf_open("@t.series_standings", "rb");
        ASSERT_NE(in, nullptr);
        // The same series is used for every case, so reading has to set events_done afresh: the
        // second case expects 1 although the first left 2.
        series_read_standings(in, &s);
        vf_close(in);
        EXPECT_EQ(s.events_done, c.done) << c.lines;
        // Places are stored from 0, so the file's 1 to 3 become 0 to 2, which lets them index the
        // points tables directly.
        for (int32_t e = 0; e < s.events_done; e++)
            for (int32_t j = 0; j < 3; j++) {
                EXPECT_GE(s.events[e].positions[j], 0);
                EXPECT_LE(s.events[e].positions[j], 2);
            }
    }
}

// Members are the opponents in the order of the series file, then the player. Robot 20 is member 0
// and came third, robot 45 is member 1 and won, the player is member 2 and came second, hence "3 1
// 2 ".
TEST_F(Series, RecordedEventWritesThePositionsLine)
{
    ASSERT_EQ(parse(text("Cup 2 Novice 20 45", {"quarry", "quarry"})), 1);
    s.standings_file = strdup("@t.series_standings");
    // Running order: robot 45, the player, robot 20.
    track(1, {0}, {0});
    race_clock.last_lap = 1;
    bike* r45 = rider(0, {2000});
    bike* player = rider(1, {2100});
    bike* r20 = rider(2, {2200});
    std::strcpy(r45->number, "45");
    std::strcpy(player->number, "7");
    std::strcpy(r20->number, "20");
    // The player is found by this kind, not by the number 7, which isn't in the series; the robots
    // are matched by their numbers.
    rider_kinds[1] = RIDER_LOCAL;
    results_update();
    ASSERT_EQ(local_results_valid, 1);
    series_place_event(&s, results, standings_count, 1);
    EXPECT_EQ(s.events_done, 1);
    ASSERT_EQ(series_write_standings(&s), 1);
    EXPECT_EQ(read_file(home + "t.series_standings"), "3 1 2 \n");
    for (const auto& e : std::filesystem::directory_iterator(home))
        EXPECT_FALSE(e.path().string().ends_with(".tmp")) << e.path();
}

// Both the player and a robot carry 20 here. If the number alone decided, the player's first place
// would go to member 0 and the real robot 20 would be left without one.
TEST_F(Series, PlayerWithAnOpponentsNumberTakesNoOpponentsPlace)
{
    ASSERT_EQ(parse(text("Cup 2 Novice 20 45", {"quarry"})), 1);
    track(1, {0}, {0});
    race_clock.last_lap = 1;
    bike* player = rider(0, {2000});
    bike* r45 = rider(1, {2100});
    bike* r20 = rider(2, {2200});
    std::strcpy(player->number, "20");
    std::strcpy(r45->number, "45");
    std::strcpy(r20->number, "20");
    rider_kinds[0] = RIDER_LOCAL;
    results_update();
    series_place_event(&s, results, standings_count, 1);
    EXPECT_EQ(s.events[0].positions[2], 0); // the player first
    EXPECT_EQ(s.events[0].positions[1], 1); // robot 45
    EXPECT_EQ(s.events[0].positions[0], 2); // robot 20, not shifted out by the player's plate
}

// Without valid local results the running order is used and the last argument is 0. In the first
// half that order is player, 45, 20, because the player's second crossing came at 2100 and robot
// 45's at 2200. The player still goes to the end and the robots each move up one place.
TEST_F(Series, PlayerWhoLeftOrCutIsLastFromTheRunningOrder)
{
    ASSERT_EQ(parse(text("Cup 2 Novice 20 45", {"quarry"})), 1);
    track(4, {0, 1, 2, 3}, {0, 1, 2, 3});
    race_clock.last_lap = 1;
    bike* player = rider(0, {2000, 2100}); // not finished
    bike* r45 = rider(1, {2000, 2200});
    bike* r20 = rider(2, {2000});
    std::strcpy(player->number, "7");
    std::strcpy(r45->number, "45");
    std::strcpy(r20->number, "20");
    rider_kinds[0] = RIDER_LOCAL;
    results_update();
    ASSERT_EQ(local_results_valid, 0);
    series_place_event(&s, standings, standings_count, 0);
    EXPECT_EQ(s.events[0].positions[2], 2); // last
    EXPECT_EQ(s.events[0].positions[1], 0);
    EXPECT_EQ(s.events[0].positions[0], 1);
    // Finished, but with a skipped gate ridden faster than the usual time: last as well.
    s.events_done = 0;
    // The player goes from crossing 0 to crossing 2 in 100 ticks, while the others take 600 and
    // 700, 650 on average, so skipping the gate gained time.
    rider(0, {2000, -1, 2100, 2200});
    rider(1, {2000, 2300, 2600, 2900});
    rider(2, {2000, 2400, 2700, 3000});
    results_update();
    ASSERT_EQ(race_rider_finished(player), 1);
    series_place_event(&s, standings, standings_count, 0);
    EXPECT_EQ(s.events[0].positions[2], 2);
}

// positions[m] is the place of member m, and that place indexes the event's own points table.
// Member 0 gets 25 + 15, member 1 gets 15 + 25 and member 2 gets 20 + 20, so only the order in the
// closing event can separate them.
TEST_F(Series, RoundRanksByTotalsThenTheLastEventsPlace)
{
    ASSERT_EQ(parse(text("Cup 2 Novice 20 45", {"quarry", "quarry"})), 1);
    s.events[1].round_points[0] = 10; // the second event closes a round
    // Points 25, 20, 15: every member totals 40; the closing event's places decide.
    s.events[0].positions[0] = 0, s.events[0].positions[1] = 2, s.events[0].positions[2] = 1;
    s.events[1].positions[0] = 2, s.events[1].positions[1] = 0, s.events[1].positions[2] = 1;
    s.events_done = 2;
    series_rank_rounds(&s);
    EXPECT_EQ(s.events[1].round_ranks[1], 0);
    EXPECT_EQ(s.events[1].round_ranks[2], 1);
    EXPECT_EQ(s.events[1].round_ranks[0], 2);
    // One more point for member 0 in the first event puts it on top.
    s.events[0].moto_points[0] = 26;
    series_rank_rounds(&s);
    EXPECT_EQ(s.events[1].round_ranks[0], 0);
}

// Points from a file are clamped so that totals never wrap: the rider placed first in every event
// ranks first, whatever the points of a place are.
TEST_F(Series, HugePointsKeepTheOrderOfTheTotals)
{
    struct row {
        const char* what;
        std::string first, second; // points of places 1 and 2
        int32_t read_first;
    } rows[] = {
        {"two thousand million", "2000000000", "1999999999", SERIES_POINTS_MAX},
        {"largest i32", "2147483647", "0", SERIES_POINTS_MAX},
        {"wrapping in reading", "4294967295", "0", -1}, // "%d" wraps to -1, as scanf reads it
        {"very negative", "-2147483648", "-2147483647", -SERIES_POINTS_MAX},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::string moto = r.first + " " + r.second;
        for (int32_t i = 2; i < SERIES_MEMBERS; i++) moto += " 0";
        std::string body = "Cup 1 Novice 20 3\n";
        // Three events are added up before the only round closes, in the last one, where
        // points(10) starts with a value other than 0. Unclamped, three times 2000000000 wouldn't
        // fit in an i32.
        for (int32_t e = 0; e < 3; e++)
            body += "\"m\" quarry 0 3\n" + moto + "\n" + (e == 2 ? points(10) : points(0)) + "\n";
        ASSERT_EQ(parse(body), 1);
        EXPECT_EQ(s.events[0].moto_points[0], r.read_first);
        // Member 0 first in every event, the player second.
        for (int32_t e = 0; e < 3; e++) s.events[e].positions[0] = 0, s.events[e].positions[1] = 1;
        s.events_done = 3;
        series_rank_rounds(&s);
        const int32_t a = s.events[0].moto_points[0], b = s.events[0].moto_points[1];
        // When both values clamp to the same limit the totals tie and the last event's places put
        // member 0 first. In the wrapped row first place is worth -1 and second place 0, so the
        // player rightly ranks ahead.
        EXPECT_EQ(s.events[2].round_ranks[0], a >= b ? 0 : 1);
        EXPECT_EQ(s.events[2].round_ranks[1], a >= b ? 1 : 0);
        series_free(&s);
    }
}

// A member whose total equals the base a closed round leaves (no points since) is still ranked.
TEST_F(Series, AMemberWithoutPointsAfterARoundIsRanked)
{
    ASSERT_EQ(parse(text("Cup 2 Novice 20 45", {"quarry", "quarry"})), 1);
    s.events[0].round_points[0] = 10; // both events close a round
    s.events[1].round_points[0] = 10;
    for (int32_t e = 0; e < 2; e++)
        s.events[e].positions[0] = 0, s.events[e].positions[1] = 1, s.events[e].positions[2] = 2;
    s.events[1].moto_points[2] = 0;  // member 2 scores nothing in the second round
    s.events[1].round_ranks[2] = 99; // what an unranked member would keep
    s.events_done = 2;
    series_rank_rounds(&s);
    EXPECT_EQ(s.events[1].round_ranks[0], 0);
    EXPECT_EQ(s.events[1].round_ranks[1], 1);
    EXPECT_EQ(s.events[1].round_ranks[2], 2);
}

} // namespace
