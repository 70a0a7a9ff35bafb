// Key names and codes, the loose compare, aliases and interned names.
#include "tests/platform/test_support.h"
#include "platform/vexa_input.h"

#include <string>

namespace {

// The built-in table only, so that the cases do not depend on the machine's keyboard layout.
class BuiltinNames : public PlatformState {
protected:
    // The base fixture is set up first, and TearDown undoes the two steps in the opposite order.
    // The switch takes no handle, so it outlasts the fixture: system names must be turned back on
    // or later tests would still see the table alone.
    void SetUp() override
    {
        PlatformState::SetUp();
        vexa_use_system_key_names(0);
    }
    void TearDown() override
    {
        vexa_use_system_key_names(1);
        PlatformState::TearDown();
    }
};

TEST_F(BuiltinNames, NameToCode)
{
    // Key numbers are offset by 0x1000, and a name may give the number itself in hex: 0x1ff
    // becomes 0x1000 + 0x1FF = 0x11FF. That is the largest number accepted, so 0x200 finds
    // nothing, and neither does a prefix without digits or with a letter that is not a hex digit.
    const struct {
        const char* name;
        int32_t code; // 0: no key
    } cases[] = {
        {"Space", 0x1039},
        {" ", 0x1039},
        {"0x1ff", 0x11FF},
        {"0x0", 0x1000},
        {"0x200", 0},
        {"0x", 0},
        {"0x1g", 0},
        {"left_shift", 0x102A},
        {"LeftShift", 0},
        {"LEFT\tSHIFT", 0x102A},
        {"Left  Shift", 0}, // two blanks are not one
        {"Left Shif", 0},
        {"Right Ctrl", 0x111D},
        {"Pause", 0x1045},
        {"Num Lock", 0x1145},
        {"Keypad Enter", 0x111C},
        {"`", 0x1029},
        {"\\", 0x102B},
        {",", 0x1033},
        {"Mouse Left", 0x2000},
        {"mouse_right", 0x2002},
        {"Close", 0xDEAD},
        {"", 0},
    };
    for (const auto& c : cases) {
        // The code is compared only after a successful lookup, so the test leaves open what a
        // failed one stores here.
        int32_t code = -1;
        int found = vexa_key_code_from_name(&code, c.name);
        EXPECT_EQ(c.code != 0, found != 0) << "'" << c.name << "'";
        if (c.code && found) {
            EXPECT_EQ(c.code, code) << "'" << c.name << "'";
        }
    }
}

TEST_F(BuiltinNames, CodeToName)
{
    // A code from 0x1000 to 0x11FF without a word for it is spelled as its number in hex, so
    // 0x1056 gives 0x56. The codes 0x0FFF and 0x1200 lie just outside that range and give null.
    const struct {
        int32_t code;
        const char* name; // null: none
    } cases[] = {
        {0x111D, "Right Ctrl"}, {0x1039, "Space"}, {0x1001, "Esc"},          {0x1100, "0x100"},
        {0x1056, "0x56"},       {0x11FF, "0x1ff"}, {0x2001, "Mouse Middle"}, {0xDEAD, "Close"},
        {65, nullptr},          {0x1200, nullptr}, {0x0FFF, nullptr},        {0x30005, nullptr},
    };
    for (const auto& c : cases) {
        const char* name = vexa_key_name(nullptr, c.code);
        if (!c.name)
            EXPECT_EQ(nullptr, name) << std::hex << c.code;
        else
            EXPECT_STREQ(c.name, name) << std::hex << c.code;
    }
}

// Whatever the source of a key's name, that name must bring back the same key (a binding saved by
// name has to load as the key it was made with).
TEST_F(PlatformState, EveryKeyNameLooksUpToItsCode)
{
    const char* display = getenv("DISPLAY");
    vexa_window* w = display && *display ? vexa_window_open("layout", 32, 32, 0) : nullptr; // brings the layout's names
    for (int system = 0; system <= 1; ++system) {
        vexa_use_system_key_names(system);
        // All 512 codes are tried, including those whose name is only a hex number, so the lookup
        // has to read back every spelling that the naming side produces.
        for (int32_t code = 0x1000; code < 0x1200; ++code) {
            const char* name = vexa_key_name(nullptr, code);
            ASSERT_TRUE(name) << std::hex << code;
            // Zero lies below the first code tried, so a lookup that stores nothing cannot pass
            // for a match.
            int32_t back = 0;
            EXPECT_TRUE(vexa_key_code_from_name(&back, name)) << name;
            EXPECT_EQ(code, back) << "'" << name << "' system names " << system;
        }
    }
    vexa_use_system_key_names(1);
    vexa_window_close(w);
}

// The layout's names and the table's both resolve: SDL says "Return" where the table says "Enter".
TEST_F(PlatformState, SystemAndTableSpellingsBothResolve)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (test.sh starts Xvfb)";
    vexa_window* w = vexa_window_open("layout", 32, 32, 0); // the layout is known while video is up
    ASSERT_TRUE(w);
    vexa_use_system_key_names(1);
    const struct {
        const char* name;
        int32_t code;
    } cases[] = {{"Return", 0x101C}, {"Enter", 0x101C}, {"Keypad Enter", 0x111C}, {"Right Ctrl", 0x111D},
                 {"Escape", 0x1001}, {"Esc", 0x1001},   {"Space", 0x1039},        {" ", 0x1039}};
    for (const auto& c : cases) {
        int32_t code = 0;
        EXPECT_TRUE(vexa_key_code_from_name(&code, c.name)) << c.name;
        EXPECT_EQ(c.code, code) << c.name;
    }
    // Both spellings are accepted on lookup, but only one comes back as the name: the layout's
    // while system names are on, the table's once they are off. With them off, Return is no longer
    // found at all.
    EXPECT_STREQ("Return", vexa_key_name(nullptr, 0x101C));
    vexa_use_system_key_names(0);
    int32_t code = 0;
    EXPECT_FALSE(vexa_key_code_from_name(&code, "Return"));
    EXPECT_STREQ("Enter", vexa_key_name(nullptr, 0x101C));
    vexa_use_system_key_names(1);
    vexa_window_close(w);
}

TEST(NameCompare, LooseRule)
{
    // Letter case is ignored, and underscore, tab, carriage return and line feed each count as one
    // blank. Characters are matched one for one, so a carriage return plus line feed equals two
    // blanks, and a string that is only the beginning of the other differs.
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"left_shift", "Left Shift", true},
        {"LeftShift", "Left Shift", false},
        {"A\tb", "a_B", true},
        {"a\r\nb", "a  b", true},
        {"a  b", "a b", false},
        {"ab", "abc", false},
        {"", "", true},
        {"x", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.equal, vexa_name_compare(c.a, c.b) == 0) << "'" << c.a << "' '" << c.b << "'";
}

TEST(Intern, OneCopyPerText)
{
    std::string text = "intern-test-name";
    const char* a = vexa_intern(text.c_str());
    text[0] = 'X'; // the stored copy is the layer's own
    const char* b = vexa_intern("intern-test-name");
    ASSERT_TRUE(a);
    // The pointers must be equal, not just the texts. The changed buffer now reads
    // Xntern-test-name and must get a different pointer.
    EXPECT_EQ(a, b);
    EXPECT_STREQ("intern-test-name", a);
    EXPECT_NE(a, vexa_intern(text.c_str()));
}

TEST_F(PlatformState, SecondAliasIsLoggedAndIgnored)
{
    std::string log = open_log("alias.log");
    EXPECT_EQ(1, vexa_alias_add("alias-test-x", "Stick.axis[0]"));
    EXPECT_EQ(0, vexa_alias_add("alias-test-x", "Stick.axis[1]"));
    EXPECT_STREQ("Stick.axis[0]", vexa_alias_resolve("alias-test-x"));
    vexa_log_reset();
    EXPECT_NE(std::string::npos, read_file(log).find("Second alias for 'alias-test-x' ('Stick.axis[1]') ignored\n"));
}

TEST(Alias, ResolvesOneStepOnly)
{
    // The chain runs from alias-test-a to alias-test-b to Space. Looking up alias-test-b takes its
    // one step to Space and finds 0x1039; alias-test-a gets only as far as alias-test-b, which is
    // no key name, so that lookup fails.
    ASSERT_EQ(1, vexa_alias_add("alias-test-a", "alias-test-b"));
    ASSERT_EQ(1, vexa_alias_add("alias-test-b", "Space"));
    EXPECT_STREQ("alias-test-b", vexa_alias_resolve("alias-test-a"));
    EXPECT_STREQ("Space", vexa_alias_resolve("alias-test-b"));
    EXPECT_STREQ("not-an-alias", vexa_alias_resolve("not-an-alias"));
    int32_t code = 0;
    EXPECT_EQ(1, vexa_lookup_key(nullptr, &code, "alias-test-b"));
    EXPECT_EQ(0x1039, code);
    EXPECT_EQ(0, vexa_lookup_key(nullptr, &code, "alias-test-a"));
}

// The game's menu keys, as main resolves them once the window is open.
TEST_F(BuiltinNames, MenuKeysResolve)
{
    const char* display = getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no X display (test.sh starts Xvfb)";
    vexa_window* w = vexa_window_open("menu keys", 32, 32, 0);
    ASSERT_TRUE(w);
    // Enter and keypad enter differ only by 0x100 in the code, 0x101C against 0x111C, so mixing
    // them up would show here. The two cursor names must yield mouse buttons instead of keys.
    const struct {
        const char* name;
        int32_t code;
    } keys[] = {
        {"up", 0x1148},
        {"down", 0x1150},
        {"left", 0x114B},
        {"right", 0x114D},
        {"enter", 0x101C},
        {"keypad enter", 0x111C},
        {"esc", 0x1001},
        {"pause", 0x1045},
        {"cursor-left", VEXA_MOUSE_LEFT},
        {"cursor-right", VEXA_MOUSE_RIGHT},
        {"page up", 0x1149},
        {"page down", 0x1151},
    };
    for (const auto& k : keys) {
        int32_t code = 0;
        EXPECT_EQ(1, vexa_lookup_key(w, &code, k.name)) << k.name;
        EXPECT_EQ(k.code, code) << k.name;
    }
    vexa_window_close(w);
}

} // namespace
