// VEXA_OPTIONS: bracketed name:value items, read as yes/no or as a number.
#include "tests/platform/test_support.h"

#include <climits>

namespace {

// An absent item and an unusable value both yield def, but only the unusable value logs:
// threaded:maybe returns 0 with a message, while asking for the absent waveout returns 1 in
// silence. A number that is too large still counts as usable: 99999999999 is held at INT32_MAX.
struct option_case {
    const char* text;
    const char* name;
    bool is_bool;
    int32_t def;
    int32_t want;
    bool logs_unrecognized;
};

const option_case option_cases[] = {
    {"[sound-rate:44100][dsnd:no]", "sound-rate", false, 22050, 44100, false},
    {"[sound-rate:44100][dsnd:no]", "dsnd", true, 1, 0, false},
    {"[sound-rate:44100][dsnd:no]", "waveout", true, 1, 1, false},
    {"[sound-rate:44100][dsnd:no]", "sound-channels", false, 16, 16, false},
    {"[sound-rate:44100][dsnd:no]", "threaded", true, 0, 0, false},
    {"[threaded:maybe]", "threaded", true, 0, 0, true},
    {"[threaded:on]", "threaded", true, 0, 1, false},
    {"[threaded:yes]", "threaded", true, 0, 1, false},
    {"[dsnd:off]", "dsnd", true, 1, 0, false},
    {"[dsnd:no", "dsnd", true, 1, 1, true}, // yes/no needs its ']'
    {"[dsnd:nope]", "dsnd", true, 1, 1, true},
    {"[dsnd:]", "dsnd", true, 1, 1, true},
    {"[sound-rate:11025", "sound-rate", false, 22050, 11025, false}, // a number does not
    {"[sound-rate:-12]", "sound-rate", false, 22050, -12, false},
    {"[sound-rate:+12]", "sound-rate", false, 22050, 12, false},
    {"[sound-rate:fast]", "sound-rate", false, 22050, 22050, true},
    {"[sound-rate:-]", "sound-rate", false, 22050, 22050, true},
    {"[sound-rate:99999999999]", "sound-rate", false, 22050, INT32_MAX, false},
    {"noise [sound-mixahead:200] more noise", "sound-mixahead", false, 125, 200, false},
    {"[sound-rate:1][sound-rate:2]", "sound-rate", false, 0, 1, false},  // the first item counts
    {"[sound-rate-max:8000]", "sound-rate", false, 22050, 22050, false}, // another name
    {"[Threaded:yes]", "threaded", true, 0, 0, false},                   // names are exact
    {"", "dsnd", true, 1, 1, false},
};

class OptionTable : public PlatformState, public ::testing::WithParamInterface<option_case> {};

TEST_P(OptionTable, ReadsItem)
{
    const option_case& c = GetParam();
    // The log is opened ahead of the reload and the read so that a message from either is caught,
    // and closed again before the file is searched.
    std::string log = open_log("options.log");
    setenv("VEXA_OPTIONS", c.text, 1);
    vexa_options_reload();
    int32_t got = c.is_bool ? vexa_option_bool(c.name, c.def) : vexa_option_int(c.name, c.def);
    EXPECT_EQ(c.want, got) << c.text << " / " << c.name;
    vexa_log_close();
    std::string line = std::string("unrecognized setting for ") + c.name + "\n";
    // This is checked both ways: a message where none is due fails as well.
    EXPECT_EQ(c.logs_unrecognized, read_file(log).find(line) != std::string::npos) << c.text;
}

// gtest allows only letters, digits and underscores in these names, so rows are named by index
// rather than by their text. Adding a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Options, OptionTable, ::testing::ValuesIn(option_cases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PlatformState, OptionsAreFetchedOnceUntilReloaded)
{
    setenv("VEXA_OPTIONS", "[sound-rate:8000]", 1);
    vexa_options_reload();
    EXPECT_EQ(8000, vexa_option_int("sound-rate", 22050));
    // Changing the environment alone has no effect: the string already fetched stays in use, so
    // 8000 stands until the reload.
    setenv("VEXA_OPTIONS", "[sound-rate:9000]", 1);
    EXPECT_EQ(8000, vexa_option_int("sound-rate", 22050));
    vexa_options_reload();
    EXPECT_EQ(9000, vexa_option_int("sound-rate", 22050));
}

TEST_F(PlatformState, LongNamesAreCutToSixtyCharacters)
{
    std::string sixty(60, 'n');
    std::string text = "[" + sixty + ":7]";
    setenv("VEXA_OPTIONS", text.c_str(), 1);
    vexa_options_reload();
    // The name asked for has 64 characters; cut to its first 60 it equals the item's name exactly
    // and so finds 7.
    EXPECT_EQ(7, vexa_option_int((sixty + "tail").c_str(), 0));
}

} // namespace
