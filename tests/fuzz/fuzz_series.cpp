// ".series" files and their "_standings": the input is the series text, then a line "@@" and the
// standings text. Everything read is ranked and one event placed, as the game does after loading.
#include <string>

#include "common/globals.h"
#include "common/settings.h"
#include "fuzz_support.h"
#include "race/series.h"
#include "services/vf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static char quarry[] = "quarry", meadow[] = "meadow";
    static char* dirs[] = {quarry, meadow, nullptr};
    track_dirs = dirs;
    track_option.count = 2;
    std::string pieces[2];
    fuzz_split(data, size, pieces, 2);
    const std::string path =
        fuzz_write("fuzz.series", reinterpret_cast<const uint8_t*>(pieces[0].data()), pieces[0].size());
    const std::string standings =
        fuzz_write("fuzz.series_standings", reinterpret_cast<const uint8_t*>(pieces[1].data()), pieces[1].size());
    vf_stream s;
    if (!vf_open_path(&s, path.c_str(), "rb")) return 0;
    series one = {};
    int32_t ok = series_parse(&s, &one);
    vf_end(&s);
    if (!ok) return 0;
    if (vf_open_path(&s, standings.c_str(), "rb")) {
        series_read_standings(&s, &one);
        vf_end(&s);
    }
    series_rank_rounds(&one);
    series_place_event(&one, nullptr, 0, 1);
    series_free(&one);
    return 0;
}
