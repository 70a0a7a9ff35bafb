// Named devices on a window: joysticks given through the stick seam, SDL's own virtual joystick,
// the cursor, and keys from the X server.
#include "tests/platform/test_support.h"
#include "platform/vexa_input.h"
#include "platform/vexa_private.h"

#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- a table of joysticks in place of the system's ----

struct fake_stick {
    // The instance name is what the device's own name is made from. The product only has to show
    // up in brackets in the roll call log, as in "Joystick 1 (Test Pad)".
    std::string instance, product;
    // The counts the device claims, kept apart from the objects it lists below so that a test can
    // make the two disagree.
    int32_t caps_axes, caps_buttons;
    std::vector<int32_t> axes_relative; // one entry per listed axis
    int32_t buttons;                    // listed buttons
    bool fails_to_open;
    // The number by which a button record names its stick; vexa_stick_button_record is given this,
    // not the table index.
    int32_t instance_id;
    std::vector<int32_t> values; // absolute value or pending motion, per axis
};

// The table behind fake_api. fake_open hands out pointers to its elements, so it must not grow,
// shrink or be replaced while a window is open; changing an element in place is how tests move an
// axis.
std::vector<fake_stick> fakes;

int32_t fake_count() { return (int32_t)fakes.size(); }
const char* fake_instance(int32_t i) { return fakes[i].instance.c_str(); }
const char* fake_product(int32_t i) { return fakes[i].product.c_str(); }
void* fake_open(int32_t i)
{
    // Opening sizes values to one zero per listed axis, so a test sets axis values after the
    // window is open; anything stored earlier is overwritten here.
    if (fakes[i].fails_to_open) return nullptr;
    fakes[i].values.assign(fakes[i].axes_relative.size(), 0);
    return &fakes[i];
}
// The handle the seam passes around is the address of an element of fakes, as returned by
// fake_open.
fake_stick& of(void* s) { return *(fake_stick*)s; }
int32_t fake_instance_id(void* s) { return of(s).instance_id; }
void fake_caps(void* s, int32_t* axes, int32_t* buttons)
{
    *axes = of(s).caps_axes;
    *buttons = of(s).caps_buttons;
}
// Gives the listed axes, which may differ from the count that fake_caps reports.
int32_t fake_axis_objects(void* s) { return (int32_t)of(s).axes_relative.size(); }
const char* fake_axis_name(void*, int32_t i)
{
    // Static so that the returned pointer outlives the call. The next call overwrites the text, so
    // a caller has to copy a name it wants to keep.
    static std::string name;
    name = "Slider " + std::to_string(i);
    return name.c_str();
}
int32_t fake_axis_relative(void* s, int32_t i) { return of(s).axes_relative[i]; }
int32_t fake_button_objects(void* s) { return of(s).buttons; }
const char* fake_button_name(void*, int32_t i)
{
    static std::string name;
    name = "Trigger " + std::to_string(i);
    return name.c_str();
}
// Reading a relative axis uses up its pending motion: 25 stored is read as 25, then as 0. An
// absolute axis keeps its value until the test changes it.
int32_t fake_read(void* s, int32_t i)
{
    fake_stick& f = of(s);
    int32_t v = f.values[i];
    if (f.axes_relative[i]) f.values[i] = 0;
    return v;
}
// Nothing to release: the handle points into fakes, which owns the stick.
void fake_close(void*) {}

// The initialisers are positional, so their order must match the members of vexa_stick_api.
// Several of these functions share a signature, and swapping two of those would still compile.
const vexa_stick_api fake_api = {
    fake_count,       fake_instance,     fake_product,   fake_open,          fake_instance_id,
    fake_caps,        fake_axis_objects, fake_axis_name, fake_axis_relative, fake_button_objects,
    fake_button_name, fake_read,         fake_close,
};

// A stick that opens, whose axes are all absolute and whose claimed counts equal the listed ones.
// Tests change single fields of the result to get the odd cases. values stays empty until
// fake_open fills it.
fake_stick pad(const char* instance, int32_t axes, int32_t buttons, int32_t id = 1)
{
    return fake_stick{instance, "Test Pad", axes, buttons, std::vector<int32_t>(axes, 0), buttons, false, id, {}};
}

// An empty DISPLAY counts as no display, just like an unset one.
bool has_display()
{
    const char* display = getenv("DISPLAY");
    return display && *display;
}

// Fixture for sticks that exist only in fakes. A test describes them and calls open, which
// installs the table and opens the window that lists them; after that the test looks at the
// devices, the log or the events. TearDown undoes this in the reverse order.
class StickTest : public PlatformState {
protected:
    vexa_window* w = nullptr;
    std::string log;
    void SetUp() override
    {
        PlatformState::SetUp();
        // A skip here keeps the test body from running, but TearDown still runs, with w null.
        if (!has_display()) GTEST_SKIP() << "no X display (test.sh starts Xvfb)";
        log = open_log("devices.log");
    }
    void TearDown() override
    {
        // The window goes first, because its devices hold pointers into fakes and are closed
        // through the stick API.
        vexa_window_close(w);
        vexa_set_stick_api(nullptr);
        fakes.clear();
        PlatformState::TearDown();
    }
    void open(std::vector<fake_stick> sticks)
    {
        // The table and the API have to be in place before the window opens, since opening it is
        // what takes the roll call of the sticks.
        fakes = std::move(sticks);
        vexa_set_stick_api(&fake_api);
        w = vexa_window_open("sticks", 32, 32, 0);
        ASSERT_TRUE(w);
        int32_t code, down;
        // Empties the queue of whatever opening the window caused, so that a test sees only the
        // events it makes itself.
        while (vexa_get_event(w, &code, &down)) {}
    }
    std::string log_text()
    {
        vexa_log_reset();
        return read_file(log);
    }
    std::vector<std::string> device_names()
    {
        std::vector<std::string> out;
        // The list ends with a null entry; a null list is taken as empty.
        for (const char* const* n = vexa_get_device_names(w); n && *n; ++n) out.push_back(*n);
        return out;
    }
    // Gives -1 when there is no such device. That cannot be mistaken for an id, whose low 16 bits
    // are zero.
    int32_t id_of(const char* name)
    {
        input_device* d = vexa_device_find(w, name);
        return d ? (int32_t)d->id : -1;
    }
};

TEST_F(StickTest, SameInstanceNamesGetSuffixes)
{
    // Spaces and dots drop out of instance names, so "Joystick 1" and "Joy.stick 1" both become
    // "Joystick1". The second and third holders of the name get #2 and #3 in roll call order.
    open({pad("Joystick 1", 2, 4, 1), pad("Joystick 1", 2, 4, 2), pad("Joy.stick 1", 2, 4, 3),
          pad("Joystick 2", 2, 4, 4)});
    // Device list is newest first: the cursor, then the sticks in reverse order of the roll call.
    std::vector<std::string> names;
    for (input_device* d = vexa_window_devices(w); d; d = d->next) names.push_back(d->name);
    EXPECT_EQ((std::vector<std::string>{"cursor", "Joystick2", "Joystick1#3", "Joystick1#2", "Joystick1"}), names);
    EXPECT_EQ(
        (std::vector<std::string>{"Joystick1 axis 0", "Joystick1 axis 1", "Joystick1#2 axis 0", "Joystick1#2 axis 1",
                                  "Joystick1#3 axis 0", "Joystick1#3 axis 1", "Joystick2 axis 0", "Joystick2 axis 1"}),
        device_names());
    // Ids are all different, multiples of 0x10000, never 0.
    std::vector<int32_t> ids;
    for (input_device* d = vexa_window_devices(w); d; d = d->next) {
        // The low 16 bits stay clear because a button's key code is the device id plus the button
        // number.
        EXPECT_EQ(0u, d->id & 0xFFFF) << d->name;
        EXPECT_NE(0u, d->id) << d->name;
        // ids holds only the devices already passed, so each pair is compared once and a device is
        // not compared with itself.
        for (int32_t other : ids) EXPECT_NE(other, (int32_t)d->id) << d->name;
        ids.push_back((int32_t)d->id);
    }
    std::string text = log_text();
    EXPECT_NE(std::string::npos, text.find("DirectInput roll call...\n"));
    EXPECT_NE(std::string::npos, text.find("Joystick 1 (Test Pad)\n"));
    EXPECT_NE(std::string::npos, text.find("Adding axis \"Joystick1#2 axis 1\"\n"));
    EXPECT_NE(std::string::npos, text.find("End of DirectInput roll call\n"));
}

TEST_F(StickTest, IdsComeFromTheNameAndStepPastTakenOnes)
{
    // "abcd" and "cbad" hash alike; "U?U@U" and "U@U?U" both hash to 0x7FFF, whose next id wraps past 0.
    open({pad("abcd", 1, 1), pad("cbad", 1, 1), pad("U?U@U", 1, 1), pad("U@U?U", 1, 1), pad("\xC3\xA9", 1, 1)});
    // The hash adds up the characters at even and at odd places separately, so swapping two places
    // apart changes nothing. For "abcd" the sums are 97 + 99 = 196 and 98 + 100 = 198; 198 * 256 +
    // 196 is 0xC6C4, masked to 0x46C4, which gives id 0x46C40000. "cbad" finds that taken and gets
    // 0x46C50000. "U?U@U" sums to 255 and 127, hence 0x7FFF.
    const struct {
        const char* name;
        int32_t id;
    } cases[] = {
        {"abcd", ((('b' + 'd') * 256 + 'a' + 'c') & 0x7FFF) << 16},
        {"cbad", (((('b' + 'd') * 256 + 'a' + 'c') & 0x7FFF) << 16) + 0x10000},
        {"U?U@U", 0x7FFF0000},
        {"U@U?U", 0x10000},
        {"\xC3\xA9", 0x28C30000}, // bytes count as signed: (-87 * 256 - 61) & 0x7FFF
    };
    for (const auto& c : cases) EXPECT_EQ(c.id, id_of(c.name)) << c.name;
}

TEST_F(StickTest, AxisLimitsAndNames)
{
    // Twenty axes over the limit of 100: indices 0 to 99 are kept, and the log names the first one
    // left out, Slider 100.
    fake_stick many = pad("Joystick 1", 120, 2);
    fake_stick claims_more = pad("Joystick 2", 3, 5, 2);
    // Claims one axis and one button more than it lists. Both differences are logged, and the
    // device keeps the listed count of 3 axes.
    claims_more.caps_axes = 4;
    claims_more.caps_buttons = 6;
    open({many, claims_more});
    input_device* d = vexa_device_find(w, "Joystick1");
    ASSERT_TRUE(d);
    EXPECT_EQ(100, d->axis_count);
    std::string text = log_text();
    EXPECT_NE(std::string::npos,
              text.find("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"Slider 100\"\n"));
    EXPECT_NE(std::string::npos, text.find("Axis count (4) doesn't match actual number of axes (3)\n"));
    EXPECT_NE(std::string::npos, text.find("Button count (6) doesn't match actual number of buttons (5)\n"));
    EXPECT_EQ(3, vexa_device_find(w, "Joystick2")->axis_count);

    // Axes can be named as "X.axis[n]", as "X axis n" or by an alias such as joystick-b-y, the
    // second stick's axis 1. Names are case-sensitive and the index must be in range:
    // Joystick2.axis[3] fails because only the three listed axes count, not the four claimed.
    const struct {
        const char* name;
        bool opens;
    } cases[] = {
        {"Joystick1.axis[0]", true},
        {"Joystick1.axis[99]", true},
        {"Joystick1 axis 99", true},
        {"Joystick1.axis[100]", false},
        {"Joystick1.axis[-1]", false},
        {"Joystick1 axis -1", false},
        {"joystick1.axis[0]", false},
        {"Joystick3.axis[0]", false},
        {"Joystick1.axes[0]", false},
        {"joystick-a-x", true},
        {"joystick-b-y", true},
        {"Joystick2.axis[3]", false},
        {"cursor-x", true},
        {"cursor.axis[2]", false},
    };
    for (const auto& c : cases) {
        vexa_axis* a = vexa_axis_open(w, c.name);
        EXPECT_EQ(c.opens, a != nullptr) << c.name;
        vexa_axis_close(a);
    }
    // Every successful open above was paired with a close, and the failed ones must not have been
    // counted.
    EXPECT_EQ(0, d->open_axis_count);
}

TEST_F(StickTest, AbsoluteAxesClampAndRelativeAxesGiveMotionOnce)
{
    // The second stick reports motion instead of position on both axes.
    fake_stick rel = pad("Joystick 2", 2, 0, 2);
    rel.axes_relative = {1, 1};
    open({pad("Joystick 1", 2, 0, 1), rel});
    vexa_axis* x = vexa_axis_open(w, "joystick-a-x");
    vexa_axis* y = vexa_axis_open(w, "Joystick1 axis 1");
    vexa_axis* rx = vexa_axis_open(w, "Joystick2.axis[0]");
    ASSERT_TRUE(x && y && rx);
    input_device* a = vexa_device_find(w, "Joystick1");
    EXPECT_EQ(2, a->open_axis_count);
    // Stored straight into the open sticks. The lowest value is clamped to -32767, which makes the
    // range the same on both sides of zero.
    fakes[0].values = {-32768, 32767};
    EXPECT_EQ(-32767, vexa_axis_read(x));
    EXPECT_EQ(32767, vexa_axis_read(y));
    fakes[1].values[0] = 25;
    EXPECT_EQ(25, vexa_axis_read(rx));
    // The first read used up the motion of 25 and nothing has moved since.
    EXPECT_EQ(0, vexa_axis_read(rx));
    // Relative axes are not listed for the control menu.
    for (const std::string& n : device_names()) EXPECT_EQ(std::string::npos, n.find("Joystick2")) << n;
    vexa_axis_close(x);
    vexa_axis_close(y);
    vexa_axis_close(rx);
    EXPECT_EQ(0, a->open_axis_count);
}

TEST_F(StickTest, MixedAxesAndUnusableDevicesAreLogged)
{
    // One axis of each kind: the stick is still usable, and the mixture is only logged.
    fake_stick mixed = pad("Joystick 1", 2, 1, 1);
    mixed.axes_relative = {0, 1};
    // Opens, but has neither axes nor buttons, so it is left out of the device list.
    fake_stick dunsel = pad("Joystick 2", 0, 0, 2);
    fake_stick broken = pad("Joystick 3", 1, 1, 3);
    broken.fails_to_open = true;
    open({mixed, dunsel, broken});
    EXPECT_TRUE(vexa_device_find(w, "Joystick1"));
    EXPECT_FALSE(vexa_device_find(w, "Joystick2"));
    EXPECT_FALSE(vexa_device_find(w, "Joystick3"));
    std::string text = log_text();
    EXPECT_NE(std::string::npos, text.find("axis 0 is absolute\n"));
    EXPECT_NE(std::string::npos, text.find("axis 1 is relative\n"));
    EXPECT_NE(std::string::npos, text.find("'Joystick1' has both absolute and relative axes\n"));
    EXPECT_NE(std::string::npos, text.find("Ignoring Dunsel device\n"));
    EXPECT_NE(std::string::npos, text.find("Can't create \"Joystick3\"\n"));
}

TEST_F(StickTest, ButtonNamesAndLimits)
{
    // The second stick lists 300 buttons, of which only 0 to 255 can be named.
    open({pad("Joystick 1", 2, 8, 1), pad("Joystick 2", 0, 300, 2)});
    int32_t id1 = id_of("Joystick1"), id2 = id_of("Joystick2");
    // Both numbered forms count from 0, but the alias counts from 1: joystick-a-2 is button 1 of
    // the first stick.
    const struct {
        const char* name;
        int32_t code; // -1: no button
    } cases[] = {
        {"Joystick1 button 7", id1 + 7},     {"Joystick1.key[0]", id1},    {"Joystick1.key[8]", -1},
        {"Joystick1.key[-1]", -1},           {"Joystick1 button -1", -1},  {"joystick-a-2", id1 + 1},
        {"Joystick2 button 255", id2 + 255}, {"Joystick2 button 256", -1}, {"Joystick2.key[300]", -1},
        {"Joystick9 button 0", -1},
    };
    for (const auto& c : cases) {
        int32_t code = -1;
        int found = vexa_lookup_key(w, &code, c.name);
        EXPECT_EQ(c.code >= 0, found != 0) << c.name;
        if (c.code >= 0 && found) {
            EXPECT_EQ(c.code, code) << c.name;
        }
    }
    // Whichever form was looked up, a code is turned back into the "button n" form.
    EXPECT_STREQ("Joystick1 button 7", vexa_key_name(w, id1 + 7));
    EXPECT_STREQ("Joystick2 button 255", vexa_key_name(w, id2 + 255));
    uint32_t unused = 0x10000;
    for (input_device* d = vexa_window_devices(w); d; d = d->next)
        if (d->id == unused) unused += 0x10000, d = vexa_window_devices(w);
    // The id part of this code belongs to no device, so it has no name whatever its low bits say.
    EXPECT_EQ(nullptr, vexa_key_name(w, (int32_t)unused + 3));
}

// An event as it came from the queue, its time split in two: a stamp of 1070 ms is 1 second and
// 70000 microseconds.
struct event_seen {
    int32_t code, down, seconds, microseconds;
};

// Takes what is queued now without waiting, so an empty result means that nothing had been queued.
std::vector<event_seen> take_events(vexa_window* w)
{
    std::vector<event_seen> out;
    event_seen e;
    while (vexa_get_event_timed(w, &e.code, &e.down, &e.seconds, &e.microseconds)) out.push_back(e);
    return out;
}

TEST_F(StickTest, ButtonRecordsBecomeEventsOnceEnabledAndChanged)
{
    open({pad("Joystick 1", 0, 300, 7)});
    // The clock is fixed at 1000 ms, so whether a stamp lies ahead of it is decided by the numbers
    // below alone.
    fake_ms = 1000;
    vexa_set_clock(fake_clock);
    int32_t id = id_of("Joystick1");
    vexa_stick_button_record(w, 7, 3, 1, 990); // buttons not enabled yet: dropped
    EXPECT_TRUE(take_events(w).empty());
    int32_t code;
    // Looking up one button by name enables the whole device: button 255 gives events further down
    // without a lookup of its own.
    ASSERT_TRUE(vexa_lookup_key(w, &code, "Joystick1 button 3"));

    vexa_stick_button_record(w, 7, 3, 1, 995);
    vexa_stick_button_record(w, 7, 3, 1, 996);   // no change: no event
    vexa_stick_button_record(w, 8, 3, 0, 996);   // another instance: not this device
    vexa_stick_button_record(w, 7, 300, 1, 997); // beyond 8 bits: would read as button 44
    vexa_stick_button_record(w, 7, 256, 1, 997);
    vexa_stick_button_record(w, 7, 3, 0, 998);
    std::vector<event_seen> got = take_events(w);
    // Of the six records, only the first press and the last release of button 3 come through.
    // Their stamps lie behind the clock and are kept as they are.
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(id + 3, got[0].code);
    EXPECT_EQ(1, got[0].down);
    EXPECT_EQ(995000, got[0].microseconds);
    EXPECT_EQ(id + 3, got[1].code);
    EXPECT_EQ(0, got[1].down);
    EXPECT_EQ(998000, got[1].microseconds);

    // A stamp 50 ms ahead of the clock is taken as now, and later stamps lose those 50 ms.
    vexa_stick_button_record(w, 7, 255, 1, 1050);
    got = take_events(w);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(id + 255, got[0].code);
    // Stamp 1050 with the clock at 1000 gives 1 s and 0 µs, and the 50 ms difference is remembered
    // for the device.
    EXPECT_EQ(1, got[0].seconds);
    EXPECT_EQ(0, got[0].microseconds);
    EXPECT_EQ(50u, vexa_stick_adjustment(vexa_device_find(w, "Joystick1")));
    fake_ms = 1100;
    // 1120 less the remembered 50 is 1070, which lies behind the clock at 1100, so the event gets
    // 1 s and 70000 µs and the adjustment stays at 50.
    vexa_stick_button_record(w, 7, 255, 0, 1120);
    got = take_events(w);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0, got[0].down);
    EXPECT_EQ(70000, got[0].microseconds);
    EXPECT_EQ(50u, vexa_stick_adjustment(vexa_device_find(w, "Joystick1")));

    vexa_window_close(w);
    // Closed here because the lines checked below are about closing the devices; null keeps
    // TearDown from closing the window a second time.
    w = nullptr;
    std::string text = log_text();
    EXPECT_NE(std::string::npos, text.find("Closing input devices\n"));
    EXPECT_NE(std::string::npos, text.find("Killing Joystick1\n"));
    EXPECT_NE(std::string::npos, text.find("Timestamp adjustment was 50\n"));
}

TEST_F(StickTest, DisabledOptionLeavesOnlyTheCursor)
{
    // Options are read again only on reload, and both steps have to come before the window opens.
    setenv("VEXA_OPTIONS", "[dinput:off]", 1);
    vexa_options_reload();
    open({pad("Joystick 1", 2, 2)});
    EXPECT_FALSE(vexa_device_find(w, "Joystick1"));
    EXPECT_TRUE(vexa_device_find(w, "cursor"));
    // The cursor exists as a device but is not among the listed axis names.
    EXPECT_TRUE(device_names().empty());
    EXPECT_NE(std::string::npos, log_text().find("DirectInput disabled\n"));
}

// ---- the real path: SDL's joystick API and the X server ----

// The X server's pointer and keyboard focus are shared by every test process that ctest runs at
// once: the tests that move them take turns.
struct x_input_turn {
    // Each holder opens the file anew, because flock ties the lock to the opened file. O_CLOEXEC
    // keeps the descriptor out of the programs started with system(), which could otherwise hold
    // the lock after the test is done. If the file cannot be opened, fd is -1 and the test runs
    // without taking a turn.
    int fd = open(SKARVEL_BINARY_DIR "/x-input.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    x_input_turn()
    {
        if (fd >= 0) flock(fd, LOCK_EX);
    }
    ~x_input_turn()
    {
        // Closing the descriptor also gives up the lock.
        if (fd >= 0) close(fd);
    }
};

// With and without the message thread: the system's button records then arrive on another thread.
class RealInput : public PlatformState, public ::testing::WithParamInterface<bool> {
protected:
    vexa_window* w = nullptr;
    void SetUp() override
    {
        PlatformState::SetUp();
        if (!has_display()) GTEST_SKIP() << "no X display (test.sh starts Xvfb)";
        // The test parameter chooses the message thread; this must be set before a test opens its
        // window.
        setenv("VEXA_OPTIONS", GetParam() ? "[threaded:yes]" : "[threaded:no]", 1);
        vexa_options_reload();
    }
    void TearDown() override
    {
        vexa_window_close(w);
        PlatformState::TearDown();
    }
    // Events for up to two seconds, until want of them came.
    std::vector<event_seen> wait_events(size_t want, int32_t code_base, int32_t code_mask)
    {
        // Keeps events whose code matches code_base under code_mask and drops the rest: a mask of
        // 0xFFFF0000 accepts any button of one device, -1 a single code. The queue is emptied on
        // each of the 200 rounds of 10 ms, so more than want events may come back, or fewer once
        // the time is up.
        std::vector<event_seen> out;
        for (int i = 0; i < 200 && out.size() < want; ++i) {
            event_seen e;
            while (vexa_get_event_timed(w, &e.code, &e.down, &e.seconds, &e.microseconds))
                if ((e.code & code_mask) == code_base) out.push_back(e);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return out;
    }
    // Keeps handling messages while time passes, in rounds of 10 ms; a plain sleep would leave
    // them unhandled in the unthreaded case.
    void pump_for(int ms)
    {
        for (int i = 0; i < ms / 10; ++i) {
            vexa_pump_messages(w);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    unsigned long x_window()
    {
        SDL_SysWMinfo info;
        // SDL needs the version filled in before the call, to know which layout of info the caller
        // was built with.
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo((SDL_Window*)vexa_window_get_hwnd(w), &info) || info.subsystem != SDL_SYSWM_X11)
            return 0;
        return (unsigned long)info.info.x11.window;
    }
};

TEST_P(RealInput, VirtualJoystickThroughSdl)
{
    // The subsystem is started here so that the virtual stick is attached before the window takes
    // its roll call. SDL counts the starts, so the matching quit at the end gives back only this
    // one.
    ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_JOYSTICK)) << SDL_GetError();
    int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 6, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* j = SDL_JoystickOpen(index);
    ASSERT_TRUE(j);
    w = vexa_window_open("virtual stick", 32, 32, 0);
    ASSERT_TRUE(w);
    char name[32];
    // Device names count from 1 and SDL's indices from 0, so index 0 is Joystick1.
    snprintf(name, sizeof name, "Joystick%d", index + 1);
    input_device* d = vexa_device_find(w, name);
    ASSERT_TRUE(d) << name;
    EXPECT_EQ(3, d->axis_count);
    EXPECT_EQ(6, d->button_count);

    std::string axis_name = std::string(name) + ".axis[1]";
    vexa_axis* a = vexa_axis_open(w, axis_name.c_str());
    ASSERT_TRUE(a);
    SDL_JoystickSetVirtualAxis(j, 1, -32768);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_UP); // hats are not read
    EXPECT_EQ(-32767, vexa_axis_read(a));
    SDL_JoystickSetVirtualAxis(j, 1, 12000);
    EXPECT_EQ(12000, vexa_axis_read(a));
    vexa_axis_close(a);

    std::string button_name = std::string(name) + " button 4";
    int32_t code = 0;
    // As with the table sticks, the lookup comes before the press because it is what enables the
    // device's buttons.
    ASSERT_EQ(1, vexa_lookup_key(w, &code, button_name.c_str()));
    EXPECT_EQ((int32_t)d->id + 4, code);
    SDL_JoystickSetVirtualButton(j, 4, SDL_PRESSED);
    // The press must have arrived before the release is set. SDL applies virtual state only at its
    // next joystick update, so a press and release between two updates would leave no trace.
    std::vector<event_seen> got = wait_events(1, (int32_t)d->id, (int32_t)0xFFFF0000);
    SDL_JoystickSetVirtualButton(j, 4, SDL_RELEASED);
    std::vector<event_seen> up = wait_events(1, (int32_t)d->id, (int32_t)0xFFFF0000);
    got.insert(got.end(), up.begin(), up.end());
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(code, got[0].code);
    EXPECT_EQ(1, got[0].down);
    EXPECT_EQ(code, got[1].code);
    EXPECT_EQ(0, got[1].down);

    vexa_window_close(w);
    w = nullptr;
    SDL_JoystickClose(j);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

TEST_P(RealInput, RightCtrlFromTheXServer)
{
    // Held until the end of the test body, so that no other test process takes the focus between
    // the steps.
    x_input_turn turn;
    if (system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    w = vexa_window_open("keys", 64, 64, 0);
    ASSERT_TRUE(w);
    unsigned long xw = x_window();
    ASSERT_NE(0ul, xw);
    pump_for(200); // let the window map
    char cmd[128];
    // The --sync makes xdotool wait until the window has the focus before it sends the key.
    snprintf(cmd, sizeof cmd, "xdotool windowfocus --sync %lu key Control_R", xw);
    // A window that another test process opens meanwhile may take the focus: the key is sent again.
    // On a loaded machine the server may repeat the press before the release comes: more presses.
    std::vector<event_seen> got;
    // Done once the last event seen is a release; an empty result means the key went elsewhere,
    // and it is sent again. Each attempt starts a new list.
    for (int attempt = 0; attempt < 5 && (got.empty() || got.back().down); ++attempt) {
        ASSERT_EQ(0, system(cmd));
        got = wait_events(2, 0x111D, -1);
        // Presses without a release yet: wait for more events rather than send the key again,
        // which would mix two strokes.
        for (int i = 0; i < 100 && !got.empty() && got.back().down; ++i) {
            std::vector<event_seen> more = wait_events(1, 0x111D, -1);
            got.insert(got.end(), more.begin(), more.end());
        }
    }
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(1, got.front().down);
    EXPECT_EQ(0, got.back().down);
    // Between the first press and the final release only repeated presses are allowed: press,
    // press, release passes, while press, release, press, release fails.
    for (size_t i = 1; i + 1 < got.size(); ++i) EXPECT_EQ(1, got[i].down) << i;
    // The comma expression switches system names off before the lookup, so this checks the layer's
    // own name for the key.
    EXPECT_STREQ("Right Ctrl", (vexa_use_system_key_names(0), vexa_key_name(w, 0x111D)));
    vexa_use_system_key_names(1);
    // The system's name for the key depends on the machine, so only the round trip is checked:
    // code to name and back to 0x111D.
    const char* system_name = vexa_key_name(w, 0x111D);
    ASSERT_TRUE(system_name);
    int32_t back = 0;
    EXPECT_TRUE(vexa_lookup_key(w, &back, system_name));
    EXPECT_EQ(0x111D, back);
}

TEST_P(RealInput, CursorReadsClientPixelsAlsoOutsideTheWindow)
{
    x_input_turn turn;
    if (system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    w = vexa_window_open("cursor", 64, 64, 0);
    ASSERT_TRUE(w);
    // Moved away from the screen's corner to leave room to the left and above for the second
    // point.
    SDL_SetWindowPosition((SDL_Window*)vexa_window_get_hwnd(w), 200, 150);
    pump_for(200);
    int wx = 0, wy = 0;
    // The expected values use the position the window really got, which need not be the one asked
    // for.
    SDL_GetWindowPosition((SDL_Window*)vexa_window_get_hwnd(w), &wx, &wy);
    vexa_axis* x = vexa_axis_open(w, "cursor-x");
    vexa_axis* y = vexa_axis_open(w, "cursor-y");
    ASSERT_TRUE(x && y);
    // One point inside, one left and above, one right and below. With the window at 200, 150 the
    // second is 100, 50 and must read as -100, -100: readings are neither clamped nor frozen at
    // the window's edge.
    const struct {
        int sx, sy;
    } points[] = {{wx + 10, wy + 20}, {wx / 2, wy / 3}, {wx + 400, wy + 300}};
    for (const auto& p : points) {
        char cmd[96];
        snprintf(cmd, sizeof cmd, "xdotool mousemove --sync %d %d", p.sx, p.sy);
        ASSERT_EQ(0, system(cmd));
        EXPECT_EQ(p.sx - wx, vexa_axis_read(x));
        EXPECT_EQ(p.sy - wy, vexa_axis_read(y));
    }
    vexa_axis_close(x);
    vexa_axis_close(y);
}

TEST_P(RealInput, MouseAsADeviceWhenNotSticksOnly)
{
    x_input_turn turn;
    if (system("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
    // Replaces the options from SetUp, so the threaded setting has to be repeated here.
    setenv("VEXA_OPTIONS", GetParam() ? "[threaded:yes][dinputsticksonly:off]" : "[dinputsticksonly:off]", 1);
    vexa_options_reload();
    w = vexa_window_open("mouse", 200, 200, 0);
    ASSERT_TRUE(w);
    SDL_SetWindowPosition((SDL_Window*)vexa_window_get_hwnd(w), 100, 100);
    input_device* mouse = vexa_device_find(w, "Mouse");
    ASSERT_TRUE(mouse);
    EXPECT_EQ(3, mouse->axis_count);
    EXPECT_EQ(3, mouse->button_count);
    for (const char* const* n = vexa_get_device_names(w); n && *n; ++n)
        EXPECT_EQ(std::string::npos, std::string(*n).find("Mouse")) << *n; // relative: not listed
    pump_for(200);
    // Windows of other tests may lie over this one: focused and grabbed, the pointer's events come here.
    char cmd[128];
    snprintf(cmd, sizeof cmd, "xdotool windowraise %lu windowfocus --sync %lu mousemove --sync 200 200", x_window(),
             x_window());
    ASSERT_EQ(0, system(cmd));
    pump_for(100);
    // With the pointer already inside, the grab keeps it there during the relative moves.
    SDL_SetWindowMouseGrab((SDL_Window*)vexa_window_get_hwnd(w), SDL_TRUE);
    pump_for(100);
    vexa_axis* x = vexa_axis_open(w, "mouse-x");
    vexa_axis* y = vexa_axis_open(w, "mouse-y");
    ASSERT_TRUE(x && y);
    int32_t dx = 0, dy = 0;
    // The whole move is repeated if the sums are not exactly 15 and 7, for instance because a
    // stray motion was mixed in.
    for (int attempt = 0; attempt < 5 && (dx != 15 || dy != 7); ++attempt) {
        pump_for(50);
        // These two reads throw away motion left over from placing the pointer or from an earlier
        // attempt.
        vexa_axis_read(x);
        vexa_axis_read(y);
        ASSERT_EQ(0, system("xdotool mousemove_relative --sync 15 7"));
        dx = dy = 0;
        // The motion may come in several pieces and each read uses up its piece, so the pieces are
        // added until both sums are reached or about a second has passed.
        for (int i = 0; i < 100 && (dx < 15 || dy < 7); ++i) { // the motion reaches the window procedure
            pump_for(10);
            dx += vexa_axis_read(x);
            dy += vexa_axis_read(y);
        }
    }
    EXPECT_EQ(15, dx);
    EXPECT_EQ(7, dy);
    // All motion has been counted, so a further read gives 0.
    EXPECT_EQ(0, vexa_axis_read(x));
    vexa_axis_close(x);
    vexa_axis_close(y);

    int32_t code = 0;
    ASSERT_EQ(1, vexa_lookup_key(w, &code, "mouse-left"));
    // The left button is button 0, so its code is the bare device id.
    EXPECT_EQ((int32_t)mouse->id, code);
    ASSERT_EQ(0, system("xdotool click 1"));
    std::vector<event_seen> got = wait_events(2, code, -1);
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(1, got[0].down);
    EXPECT_EQ(0, got[1].down);
    SDL_SetWindowMouseGrab((SDL_Window*)vexa_window_get_hwnd(w), SDL_FALSE);
}

// Runs every RealInput test twice, without and with the message thread.
INSTANTIATE_TEST_SUITE_P(Devices, RealInput, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Becomes the last part of the test's name, so a failure shows which
                             // mode it came from.
                             return info.param ? "Threaded" : "Unthreaded";
                         });

} // namespace
