// The event queue: stamps, order, limits, a full queue, and SDL's input turned into codes.
#include "tests/platform/test_support.h"
#include "platform/vexa_private.h"

namespace {

// Runs the event queue against a real 32x32 window and skips each test of this fixture when there
// is no X display. SetUp empties the queue after opening the window, so a test counts only what it
// adds. Events enter either straight through vexa_event_push with a chosen stamp or as SDL events
// that the window's reader translates, and take_all reads them back until the queue reports none.
// The scan-code and UTF-8 tables need no window and run without the fixture.
class EventTest : public PlatformState {
protected:
    vexa_window* w = nullptr;
    void SetUp() override
    {
        PlatformState::SetUp();
        const char* display = getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no X display (test.sh starts Xvfb)";
        w = vexa_window_open("events", 32, 32, 0);
        ASSERT_TRUE(w);
        drain();
    }
    void TearDown() override
    {
        // Also reached after a skip in SetUp, when w is still null.
        vexa_window_close(w);
        PlatformState::TearDown();
    }
    void drain()
    {
        int32_t code, down;
        while (vexa_get_event(w, &code, &down)) {}
    }
    struct taken {
        int32_t code, down, seconds, microseconds;
    };
    std::vector<taken> take_all()
    {
        std::vector<taken> out;
        taken t;
        while (vexa_get_event_timed(w, &t.code, &t.down, &t.seconds, &t.microseconds)) out.push_back(t);
        return out;
    }
    void push_sdl(const SDL_Event& e)
    {
        // SDL_PushEvent takes a non-const pointer, so the caller's event is copied and can be
        // altered and pushed again. It returns 1 only when the event was really queued, not
        // filtered out.
        SDL_Event copy = e;
        ASSERT_EQ(1, SDL_PushEvent(&copy));
    }
};

TEST_F(EventTest, EarlierStampIsTakenFirst)
{
    // Pushed out of order on purpose: 0.09 s must overtake the 0.1 s already waiting, and 1 s
    // comes last although its microseconds are 0.
    vexa_event_push(w, 0x1010, 1, 0, 100000);
    vexa_event_push(w, 0x1011, 1, 0, 90000);
    vexa_event_push(w, 0x1012, 0, 0, 100000); // equal stamps keep their order
    vexa_event_push(w, 0x1013, 1, 1, 0);
    std::vector<taken> got = take_all();
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ(0x1011, got[0].code);
    EXPECT_EQ(90000, got[0].microseconds);
    EXPECT_EQ(0x1010, got[1].code);
    EXPECT_EQ(0x1012, got[2].code);
    EXPECT_EQ(0, got[2].down);
    EXPECT_EQ(0x1013, got[3].code);
    EXPECT_EQ(1, got[3].seconds);
}

TEST_F(EventTest, UntilTakesOnlyEventsNotLaterThanLimit)
{
    vexa_event_push(w, 0x2000, 1, 5, 0);
    vexa_event_push(w, 0x2000, 0, 5, 8000);
    int32_t code = 0, down = -1;
    // The limit is inclusive: an event at 5.000 s stays for a limit of 4.999 s and is taken at
    // 5.000 s. A refused event remains queued, so the release at 5.008 s survives the 5.007 s call
    // and comes out at 6 s.
    EXPECT_EQ(0, vexa_get_event_until(w, &code, &down, 4, 999000));
    EXPECT_EQ(1, vexa_get_event_until(w, &code, &down, 5, 0));
    EXPECT_EQ(0x2000, code);
    EXPECT_EQ(1, down);
    EXPECT_EQ(0, vexa_get_event_until(w, &code, &down, 5, 7000));
    EXPECT_EQ(1, vexa_get_event_until(w, &code, &down, 6, 0));
    EXPECT_EQ(0, down);
    EXPECT_EQ(0, vexa_get_event_until(w, &code, &down, 100, 0));
}

TEST_F(EventTest, FullQueueDropsNewest)
{
    // The queue holds 256 events, so the pushes with i from 256 to 299 are lost and the last code
    // kept is 0x10000 + 255.
    for (int32_t i = 0; i < 300; ++i) vexa_event_push(w, 0x10000 + i, 1, 1, i * 1000);
    vexa_event_push(w, 0x1001, 1, 0, 0); // earlier than all, still dropped: the queue is full
    std::vector<taken> got = take_all();
    ASSERT_EQ(256u, got.size());
    EXPECT_EQ(0x10000, got.front().code);
    EXPECT_EQ(0x10000 + 255, got.back().code);
    // Ring wrap-around keeps order once room is made.
    for (int32_t i = 0; i < 200; ++i) vexa_event_push(w, 0x20000 + i, 1, 2, i);
    // Pushed last but stamped 1 s, so it must move ahead of the 200 events at 2 s, across the
    // ring's wrap.
    vexa_event_push(w, 0x1002, 1, 1, 0);
    got = take_all();
    ASSERT_EQ(201u, got.size());
    EXPECT_EQ(0x1002, got[0].code);
    EXPECT_EQ(0x20000 + 199, got.back().code);
}

TEST_F(EventTest, PushNowUsesTheClockAndStripsBit31)
{
    vexa_set_clock(fake_clock);
    // 7250 ms splits into 7 s and 250000 microseconds.
    fake_ms = 7250;
    vexa_event_push_now(w, (int32_t)0x80001039u, 1);
    std::vector<taken> got = take_all();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0x1039, got[0].code);
    EXPECT_EQ(1, got[0].down);
    EXPECT_EQ(7, got[0].seconds);
    EXPECT_EQ(250000, got[0].microseconds);
}

TEST(ScanCodes, MakeCodesWithExtendedBit)
{
    // Keys that share a make code differ by 0x100: left Ctrl is 0x1D and right Ctrl 0x11D. The
    // last three rows check that an unknown, a negative and a one-past-the-end scancode give -1
    // instead of a table entry.
    const int32_t cases[][2] = {
        {SDL_SCANCODE_ESCAPE, 0x01},
        {SDL_SCANCODE_A, 0x1E},
        {SDL_SCANCODE_M, 0x32},
        {SDL_SCANCODE_N, 0x31},
        {SDL_SCANCODE_SPACE, 0x39},
        {SDL_SCANCODE_RCTRL, 0x11D},
        {SDL_SCANCODE_LCTRL, 0x1D},
        {SDL_SCANCODE_KP_ENTER, 0x11C},
        {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_PAUSE, 0x45},
        {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
        {SDL_SCANCODE_KP_DIVIDE, 0x135},
        {SDL_SCANCODE_UP, 0x148},
        {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_F12, 0x58},
        {SDL_SCANCODE_DELETE, 0x153},
        {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_RALT, 0x138},
        {SDL_SCANCODE_UNKNOWN, -1},
        {-5, -1},
        {SDL_NUM_SCANCODES, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c[1], vexa_scan_code_from_sdl(c[0])) << c[0];
}

TEST(TypedCharacters, Utf8ToWesternCodePage)
{
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xC3z"; // a, e-acute, euro, a CJK sign, a cut-short pair
    // Each call moves text forward and returns 0 only at the end. A character without a code gives
    // -1, which keeps the loop going, and the cut-short lead byte does not swallow the z after it.
    std::vector<int32_t> got;
    while (int32_t c = vexa_char_from_utf8(&text)) got.push_back(c);
    EXPECT_EQ((std::vector<int32_t>{'a', 0xE9, 0x80, -1, -1, 'z'}), got);
}

TEST_F(EventTest, KeysCharactersAndButtonsFromSdl)
{
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    // A key's code is 0x1000 plus its scan code: 0x1000 + 0x11D = 0x111D. Return also yields
    // character 13 on each press, so its two key-downs make four events.
    e.key.keysym.scancode = SDL_SCANCODE_RCTRL;
    push_sdl(e);
    e.type = SDL_KEYUP;
    push_sdl(e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    push_sdl(e);
    e.key.repeat = 1; // a repeat is one more press
    push_sdl(e);
    SDL_Event t = {};
    t.type = SDL_TEXTINPUT;
    strcpy(t.text.text, "a\xC3\xA9");
    push_sdl(t);
    SDL_Event b = {};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_RIGHT;
    push_sdl(b);
    b.type = SDL_MOUSEBUTTONUP;
    b.button.button = SDL_BUTTON_LEFT;
    push_sdl(b);
    b.button.button = SDL_BUTTON_X1; // no code for the side buttons
    push_sdl(b);
    std::vector<taken> got = take_all();
    const int32_t want[][2] = {{0x111D, 1}, {0x111D, 0}, {0x101C, 1}, {13, 1},     {0x101C, 1},
                               {13, 1},     {'a', 1},    {0xE9, 1},   {0x2002, 1}, {0x2000, 0}};
    ASSERT_EQ(std::size(want), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(want[i][0], got[i].code) << i;
        EXPECT_EQ(want[i][1], got[i].down) << i;
    }
    int32_t s, us;
    // Read after the events were taken, so no stamp may lie ahead of it. The 64-bit sum is needed
    // because microseconds overflow 32 bits after about 2147 s.
    vexa_get_time(&s, &us);
    EXPECT_LE((int64_t)got.back().seconds * 1000000 + got.back().microseconds, (int64_t)s * 1000000 + us);
}

} // namespace
