// The sample points series over the generated tracks: nine robot opponents, two rounds of two motos.
#include <string>

#include "gen.h"

namespace {

// Points by place: 25 22 20 18 16 15 ... 1 for the first twenty, 0 beyond (160 places in all).
std::string points_table()
{
    static const int top[20] = {25, 22, 20, 18, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    std::string text;
    for (int i = 0; i < 160; i++) {
        text += std::to_string(i < 20 ? top[i] : 0);
        // Breaks the line after each twentieth number, giving eight rows of twenty.
        text += (i % 20 == 19) ? "\n" : " ";
    }
    return text;
}

std::string zero_table()
{
    std::string text;
    // Same count and row layout as points_table, so either can fill the same slot.
    for (int i = 0; i < 160; i++) text += (i % 20 == 19) ? "0\n" : "0 ";
    return text;
}

} // namespace

std::string gen_series_text()
{
    struct event {
        const char* name;
        const char* track;
        int minutes, laps;
        bool closes_round;
    };
    // The quotes are part of the name, since the names contain spaces.
    static const event events[4] = {
        {"\"Quarry Moto 1\"", "quarry", 0, 3, false},
        {"\"Meadow Moto 1\"", "meadow", 0, 3, true},
        {"\"Quarry Moto 2\"", "quarry", 5, 1, false},
        {"\"Meadow Moto 2\"", "meadow", 5, 1, true},
    };
    // The 9 matches the nine numbers on the next line and the closing 4 the size of events; change
    // them together.
    std::string text = "\"Skarvel Summer Series\"\n9 Amateur\n20 27 31 35 44 52 63 80 95\n4\n";
    for (const event& e : events) {
        text +=
            std::string(e.name) + " " + e.track + " " + std::to_string(e.minutes) + " " + std::to_string(e.laps) + "\n";
        text += points_table();
        // The second table is zeros unless the event closes its round, so each event still writes
        // 320 numbers.
        text += e.closes_round ? points_table() : zero_table();
    }
    return text;
}

bool gen_series(const std::string& out)
{
    std::string text = gen_series_text();
    // The file name is appended directly, so out must end with a separator.
    return gen_write_file(out + "summer.series", std::vector<uint8_t>(text.begin(), text.end()));
}
