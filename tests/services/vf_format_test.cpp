/*
 * Checks scanf-like and printf-like functions that work on vf_stream files and on strings. The
 * reader runs through tables of formats and inputs: each row gets its text from a temporary file,
 * makes one call and then drains the stream, which pins the result, the stored values and exactly
 * which characters were used up. The writer is compared with the C library's snprintf, and further
 * tests send numbers through text and back. A stream holds one looked-ahead character, which byte
 * and line reads have to deliver first.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <zlib.h>

#include "services/vf.h"
#include "test_scratch.h"

namespace {

// A stream over a temporary file holding the given text.
struct text_stream {
    // Ended by the destructor, which also removes the file, so an object must not be copied: the
    // copy would end the same stream a second time.
    vf_stream s;
    char path[512];
    // Writes the text to a fresh scratch file and opens it for reading. The checks are EXPECT
    // because GoogleTest's fatal assertions cannot be used in a constructor.
    explicit text_stream(const std::string& text)
    {
        std::string made = test_scratch_file("vfformat");
        EXPECT_LT(made.size(), sizeof path);
        snprintf(path, sizeof path, "%s", made.c_str());
        EXPECT_TRUE(test_write_file(path, text));
        EXPECT_EQ(vf_open_path(&s, path, "rb"), 1);
    }
    ~text_stream()
    {
        vf_end(&s);
        unlink(path);
    }
    // Drains the stream through vf_getc, so a character the reader held back comes out first. A
    // negative value marks the end.
    std::string rest()
    {
        std::string out;
        for (int c; (c = vf_getc(&s)) >= 0;) out += static_cast<char>(c);
        return out;
    }
};

// Forwards any pointers to the reader, so one table can drive formats of different shapes.
int scan_args(vf_stream* s, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The reader takes only as many pointers as the format asks for; spare ones at the end are
    // ignored.
    int r = vf_vscanf(s, fmt, ap);
    va_end(ap);
    return r;
}

// One call and all its visible effects. The test starts a and b at 0, so a 0 here can also mean
// that nothing was stored.
struct int_case {
    const char* format;
    const char* input;
    int result;
    int a, b;
    const char* rest; // what the stream delivers afterwards
};

// The result is the number of stored fields: 0 when the first character does not fit, -1 when the
// input ends before a first field. Literals differ from standard scanf, because a mismatch gives
// -1 even when a field was already stored.
TEST(VfScanf, IntegerConversions)
{
    // 4294967297 is 2^32 + 1 and wraps to 1. In "0xg" the reader has taken the x before it sees
    // the g, and with one character to hold back the x is lost. A lone sign is used up in the same
    // way, so "- 4" leaves " 4". Suppressed fields and %n do not count in the result.
    const int_case cases[] = {
        {"%d", "12abc", 1, 12, 0, "abc"},
        {"%d %d", "5", 1, 5, 0, ""},
        {"%d %d", "5 ", 1, 5, 0, ""},
        {"%d", "   ", -1, 0, 0, ""},
        {"%d", "", -1, 0, 0, ""},
        {"%d", "x1", 0, 0, 0, "x1"},
        {"%d", "-", -1, 0, 0, ""},
        {"%d", "- 4", 0, 0, 0, " 4"},
        {"%d", " \n\t+7;", 1, 7, 0, ";"},
        {"%d", "4294967297", 1, 1, 0, ""}, // wraps in 32 bits
        {"%d", "2147483648", 1, INT_MIN, 0, ""},
        {"%d", "-2147483649", 1, INT_MAX, 0, ""},
        {"%2d%d", "12345", 2, 12, 345, ""},
        {"%i %i", "0x1F 017", 2, 31, 15, ""},
        {"%i", "-12z", 1, -12, 0, "z"},
        {"%i", "0xg", 1, 0, 0, "g"},
        {"%i", "z", 0, 0, 0, "z"},
        {"%x %X", "ff 1A", 2, 255, 26, ""},
        {"%x", "0x10", 1, 0, 0, "x10"}, // no prefix for %x
        {"%o", "778", 1, 63, 0, "8"},
        {"%d,%d", "1;2", -1, 1, 0, ";2"}, // a literal mismatch is -1 after a field too
        {"%d,%d", "1,2", 2, 1, 2, ""},
        {"%*d %d", "9 8", 1, 8, 0, ""},
        {"%d%%", "3%", 1, 3, 0, ""},
        {"%d%%", "3x", -1, 3, 0, "x"},
        {"%d%n", "123 ", 1, 123, 3, " "},
        {" %n", "   z", 0, 3, 0, "z"},
        {"%d %y", "1 2", 1, 1, 0, "2"}, // unknown conversion ends the call
    };
    for (const auto& c : cases) {
        text_stream t(c.input);
        int a = 0, b = 0;
        EXPECT_EQ(scan_args(&t.s, c.format, &a, &b), c.result) << c.format << " on '" << c.input << "'";
        EXPECT_EQ(a, c.a) << c.format << " on '" << c.input << "'";
        EXPECT_EQ(b, c.b) << c.format << " on '" << c.input << "'";
        // Last, because it reads the stream to its end.
        EXPECT_EQ(t.rest(), c.rest) << c.format << " on '" << c.input << "'";
    }
}

} // namespace

namespace {

// Like int_case, with up to three floats; those not reached stay at 0.
struct float_case {
    const char* format;
    const char* input;
    int result;
    float x, y, z;
    const char* rest;
};

// Shows where a number ends and what is lost on the way: "1e" uses up the e although no exponent
// follows, "-x" uses up the sign and stores nothing, and "." counts as a field with the value 0.
TEST(VfScanf, DecimalConversionsAndVectors)
{
    // In "%3f" the width covers a sign, so "-12345" gives -12, and without a sign still only two
    // digits are taken. The two long rows check that zeros alone neither overflow nor underflow: a
    // tiny fraction with exponent 84 has to come back as exactly 1.
    const float_case cases[] = {
        {"[%f %f %f]", "[1 2 3]", 3, 1, 2, 3, ""},
        {"[%f %f %f]", "[ -0.5 ,", 1, -0.5f, 0, 0, ","},
        {"[%f %f %f]", "null", -1, 0, 0, 0, "null"},
        {"[%f %f %f]", "[1 2", 2, 1, 2, 0, ""},
        {"%f", ".5e1", 1, 5, 0, 0, ""},
        {"%f", "-1.5e-3x", 1, -0.0015f, 0, 0, "x"},
        {"%f", "+2.25E+2", 1, 225, 0, 0, ""},
        {"%f", "3.", 1, 3, 0, 0, ""},
        {"%f", ".", 1, 0, 0, 0, ""},
        {"%f", "1.2.3", 1, 1.2f, 0, 0, ".3"},
        {"%f", "e5", 0, 0, 0, 0, "e5"},
        {"%f", "-x", 0, 0, 0, 0, "x"},
        {"%f", "   ", -1, 0, 0, 0, ""},
        {"%f", "1e", 1, 1, 0, 0, ""},
        // Beyond the float range: the largest float of the sign, never an infinity.
        {"%f", "1e39", 1, FLT_MAX, 0, 0, ""},
        {"%f", "1e40", 1, FLT_MAX, 0, 0, ""},
        {"%f", "3.40282347e+38", 1, FLT_MAX, 0, 0, ""}, // rounds to the largest float, not past it
        {"%f", "-3.4028235e38", 1, -FLT_MAX, 0, 0, ""},
        {"%f", "3.4028236e38", 1, FLT_MAX, 0, 0, ""},
        {"%f", "-1e99999999999", 1, -FLT_MAX, 0, 0, ""},
        {"%f", "0e99999", 1, 0, 0, 0, ""},
        {"%f", "1e-60", 1, 0, 0, 0, ""},
        {"%f", "inf", 0, 0, 0, 0, "inf"},
        {"%3f", "12345", 1, 12, 0, 0, "345"}, // one character of the width kept for a sign
        {"%3f", "-12345", 1, -12, 0, 0, "345"},
        {"%f%f", "1 2", 2, 1, 2, 0, ""},
        {"%f", "000000000000000000000000000000000000000000001.5", 1, 1.5f, 0, 0, ""},
        {"%f", "0.000000000000000000000000000000000000000000000000000000000000000000000000000000000001e84", 1, 1, 0, 0,
         ""},
    };
    for (const auto& c : cases) {
        text_stream t(c.input);
        float x = 0, y = 0, z = 0;
        EXPECT_EQ(scan_args(&t.s, c.format, &x, &y, &z), c.result) << c.format << " on '" << c.input << "'";
        // Compared exactly, so the reader must deliver the same float as the compiler does for
        // literals such as 1.2f.
        EXPECT_EQ(x, c.x) << c.format << " on '" << c.input << "'";
        EXPECT_EQ(y, c.y) << c.format << " on '" << c.input << "'";
        EXPECT_EQ(z, c.z) << c.format << " on '" << c.input << "'";
        EXPECT_EQ(t.rest(), c.rest) << c.format << " on '" << c.input << "'";
    }
}

// Values beyond a width's range are stored as its largest finite value, and what the writer prints
// of them is read back (to the printed precision).
TEST(VfScanf, ValuesBeyondTheRangeReadFiniteAndWriteBackTheSame)
{
    // 401 digits with exponent 4900 make a number near 10^5301. The written exponent alone would
    // still fit a long double of the x86 kind, so digits and exponent have to be judged together.
    const std::string digits_past_ldbl = "9" + std::string(400, '9') + "e4900";
    struct row {
        std::string input;
        // Tell for which widths the exact maximum is expected. 1e39 fits a double and 1e400 a long
        // double with a 15-bit exponent, and there only a finite value is required.
        bool past_double, past_long_double; // every input is past the float range
    } rows[] = {
        {"1e39", false, false},  {"-1e39", false, false},       {"1e400", true, false},
        {"-1e5000", true, true}, {"1e99999999999", true, true}, {digits_past_ldbl, true, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.input);
        const bool negative = r.input[0] == '-';
        float f = 0;
        double d = 0;
        long double ld = 0;
        ASSERT_EQ(vf_sscanf(r.input.c_str(), "%f", &f), 1);
        ASSERT_EQ(vf_sscanf(r.input.c_str(), "%lf", &d), 1);
        ASSERT_EQ(vf_sscanf(r.input.c_str(), "%Lf", &ld), 1);
        // Unconditional, as each row lies beyond the float range.
        EXPECT_EQ(f, negative ? -FLT_MAX : FLT_MAX);
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_TRUE(std::isfinite(ld));
        if (r.past_double) {
            EXPECT_EQ(d, negative ? -DBL_MAX : DBL_MAX);
        }
        if (r.past_long_double) {
            EXPECT_EQ(ld, negative ? -LDBL_MAX : LDBL_MAX);
        }
        for (const char* format : {"%f", "%e", "%g"}) {
            char text[6000];
            vf_snprintf(text, sizeof text, format, static_cast<double>(f));
            float again = 0;
            ASSERT_EQ(vf_sscanf(text, "%f", &again), 1) << format << " wrote " << text;
            // Compared as a ratio because %e and %g print only six or seven digits, so the largest
            // float comes back slightly changed. A difference of 1e-5 would mean nothing at this
            // size.
            EXPECT_NEAR(again / f, 1.0f, 1e-5f) << format << " wrote " << text;
            vf_snprintf(text, sizeof text, format, d);
            double d_again = 0;
            ASSERT_EQ(vf_sscanf(text, "%lf", &d_again), 1) << format << " wrote " << text;
            EXPECT_NEAR(d_again / d, 1.0, 1e-5) << format << " wrote " << text;
        }
        // "%f" writes out each digit before the point, and the largest x86 long double has 4933 of
        // them.
        char text[6000];
        vf_snprintf(text, sizeof text, "%Lf", ld);
        long double ld_again = 0;
        ASSERT_EQ(vf_sscanf(text, "%Lf", &ld_again), 1);
        // The division is done in long double, since the values themselves may not fit the double
        // that EXPECT_NEAR takes; the ratio does.
        EXPECT_NEAR(static_cast<double>(ld_again / ld), 1.0, 1e-12);
    }
}

TEST(VfScanf, StoredWidthFollowsTheSizeLetters)
{
    text_stream t("70000 0.1 0.1 -5 7");
    short h = 0;
    double d = 0;
    long double ld = 0;
    long l = 0;
    long long ll = 0;
    EXPECT_EQ(vf_scanf(&t.s, "%hd %lf %Lf %ld %lld", &h, &d, &ld, &l, &ll), 5);
    // 70000 does not fit into a 16-bit short and is stored as 70000 - 65536 = 4464. The other
    // fields, stored after it, show that each target was written with its own width.
    EXPECT_EQ(h, static_cast<short>(70000));
    EXPECT_EQ(d, 0.1);
    // Differs from 0.1 where long double is wider, so reading through a double would fail here.
    EXPECT_EQ(ld, 0.1L);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(ll, 7);
}

TEST(VfScanf, OneByteTargetsGetOneByte)
{
    // The pattern in the unused neighbours reveals a write wider than one byte.
    signed char bytes[4] = {0x55, 0x55, 0x55, 0x55};
    // 300 is stored as 300 - 256 = 44. The blank in the format also takes the blank in the input,
    // so %hhn stores 4, and the result stays 1 because it is not a counted field.
    EXPECT_EQ(vf_sscanf("300 -2", "%hhd %hhn", &bytes[0], &bytes[2]), 1);
    EXPECT_EQ(bytes[0], static_cast<signed char>(300));
    EXPECT_EQ(bytes[1], 0x55);
    EXPECT_EQ(bytes[2], 4);
    EXPECT_EQ(bytes[3], 0x55);
}

// One call with up to two text targets; an empty string stands for a target left untouched.
struct text_case {
    const char* format;
    const char* input;
    int result;
    const char* a;
    const char* b;
    const char* rest;
};

// A stored string or set needs a width: without one the call ends there, writes nothing and leaves
// the input alone. A suppressed field stores nothing and works without.
TEST(VfScanf, StringsSetsAndCharacters)
{
    // A ] placed first belongs to the set, and a - at either end is an ordinary character. The
    // comment format still returns 1 for a bare "#", as the suppressed rest of the line may be
    // empty. "%3c" with two characters left stores both and returns -1.
    const text_case cases[] = {
        {"%3s", "abcdef", 1, "abc", "", "def"},
        {"%15s %15s", "  one\ttwo three", 2, "one", "two", " three"},
        {"%15s", "   ", -1, "", "", ""},
        {"%s", "word", 0, "", "", "word"}, // no width: nothing written, call ends
        {"%[a-z]", "abc", 0, "", "", "abc"},
        {"%*s %15s", "skip keep", 1, "keep", "", ""},
        {"%2[a-c]", "abcx", 1, "ab", "", "cx"},
        {"%15[a-c]", "abcx", 1, "abc", "", "x"},
        {"%15[a-c]", "xabc", 0, "", "", "xabc"},
        {"%15[^,],%15s", "left part,right", 2, "left part", "right", ""},
        {"%15[]x]", "]x]y", 1, "]x]", "", "y"},
        {"%15[^]]", "ab]c", 1, "ab", "", "]c"},
        {"%15[-a]", "a-b", 1, "a-", "", "b"},
        {"%15[a-]", "-a-b", 1, "-a-", "", "b"},
        {" %1[#]%*[^\n]", "  # comment here\nnext", 1, "#", "", "\nnext"},
        {" %1[#]%*[^\n]", "#\nnext", 1, "#", "", "\nnext"},
        {" %1[#]%*[^\n]", "value", 0, "", "", "value"},
        {"%15[a-z", "abc", 0, "", "", "abc"}, // unterminated set
        {"%c", "", -1, "", "", ""},
        {"%c%c", "x", 1, "x", "", ""},
        {"%3c", "ab", -1, "ab", "", ""},
        {" %c", "  q", 1, "q", "", ""},
        {"%15s", "null", 1, "null", "", ""},
    };
    for (const auto& c : cases) {
        text_stream t(c.input);
        // Sixteen bytes hold the widest field, 15, and its terminator. The zeros also end what %c
        // stores, as that adds no terminator.
        char a[16] = {}, b[16] = {};
        EXPECT_EQ(scan_args(&t.s, c.format, a, b), c.result) << c.format << " on '" << c.input << "'";
        EXPECT_STREQ(a, c.a) << c.format << " on '" << c.input << "'";
        EXPECT_STREQ(b, c.b) << c.format << " on '" << c.input << "'";
        EXPECT_EQ(t.rest(), c.rest) << c.format << " on '" << c.input << "'";
    }
}

TEST(VfScanf, WidthBoundsTheWriteExactly)
{
    text_stream t("abcdefghij");
    char buffer[8];
    memset(buffer, 'Z', sizeof buffer);
    // Four characters and the terminator fill buffer[0] to buffer[4], so the pattern has to
    // survive from buffer[5] on.
    EXPECT_EQ(vf_scanf(&t.s, "%4s", buffer), 1);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'Z'); // nothing past width + 1
}

TEST(VfScanf, LookAheadIsSharedWithByteAndLineReads)
{
    text_stream t("42 rest of line\nsecond\n7\n");
    int n = 0;
    ASSERT_EQ(vf_scanf(&t.s, "%d", &n), 1);
    EXPECT_EQ(n, 42);
    EXPECT_EQ(t.s.push_back, ' '); // the character that ended the field is held
    char line[64];
    // The line must begin with the blank held back by vf_scanf; a line read that went past the
    // held character would lose it.
    ASSERT_NE(vf_gets(&t.s, line, sizeof line), nullptr);
    EXPECT_STREQ(line, " rest of line\n");
    ASSERT_NE(vf_gets(&t.s, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "second\n");
    EXPECT_EQ(vf_read_int(&t.s), 7);
    EXPECT_EQ(vf_getc(&t.s), '\n');
    // Only the end of the input is left, and INT32_MIN stands for no number.
    EXPECT_EQ(vf_read_int(&t.s), INT32_MIN);
}

TEST(VfScanf, ConsumesOnlyItsFieldsAndOneHeldCharacter)
{
    text_stream t("[1 2 3]tail");
    float v[3];
    ASSERT_EQ(vf_scanf(&t.s, "[%f %f %f]", &v[0], &v[1], &v[2]), 3);
    EXPECT_EQ(t.s.push_back, -1); // the closing bracket was consumed, nothing peeked
    // "[1 2 3]" is seven characters long. The closing bracket is compared after the last field and
    // needs no look-ahead.
    EXPECT_EQ(t.s.consumed, 7);
    EXPECT_EQ(t.rest(), "tail");
}

TEST(VfScanf, SkipCommentsTakesOneCommentLine)
{
    text_stream t("   # a comment\n# second\nvalue");
    // Takes the blanks and the comment but leaves the newline that ends it.
    vf_skip_comments(&t.s);
    EXPECT_EQ(vf_getc(&t.s), '\n');
    vf_skip_comments(&t.s);
    vf_skip_comments(&t.s); // nothing to skip: the 'v' stays
    // The newline after the second comment is gone as well, so skipping also takes blank space
    // that has no comment behind it.
    EXPECT_EQ(t.rest(), "value");
}

TEST(VfScanf, WorksOnGzipStreams)
{
    // reading through the decoder behaves as on a plain file
    std::string made = test_scratch_file("vfgz");
    const char* path = made.c_str();
    std::string gz = made + ".gz";
    gzFile g = gzopen(gz.c_str(), "wb");
    gzputs(g, "[1.5 -2 3e1] name\n");
    gzclose(g);
    // Only the file with the .gz ending is left, so opening the plain name succeeds only by
    // finding the compressed one.
    unlink(path);
    vf_stream s;
    ASSERT_EQ(vf_open_path(&s, path, "rb"), 1);
    float v[3];
    char name[8];
    EXPECT_EQ(vf_scanf(&s, "[%f %f %f] %7s", &v[0], &v[1], &v[2], name), 4);
    EXPECT_EQ(v[0], 1.5f);
    EXPECT_EQ(v[2], 30.0f);
    EXPECT_STREQ(name, "name");
    EXPECT_EQ(vf_getc(&s), '\n');
    vf_end(&s);
    unlink(gz.c_str());
}

TEST(VfSscanf, ReadsFromAString)
{
    int a = 0;
    float f = 0;
    EXPECT_EQ(vf_sscanf("-2 0.25", "%d %f", &a, &f), 2);
    EXPECT_EQ(a, -2);
    EXPECT_EQ(f, 0.25f);
    // The end of a string counts as the end of a file does, -1, and a character that does not fit
    // gives 0.
    EXPECT_EQ(vf_sscanf("", "%d", &a), -1);
    EXPECT_EQ(vf_sscanf("letters", "%d", &a), 0);
}

TEST(VfFormat, FloatRoundTrips)
{
    // The fixed seed gives the same values on each run. Random bit patterns spread over all
    // exponents, tiny and huge alike, where random numbers from a range would not.
    std::mt19937 random(99);
    std::uniform_int_distribution<uint32_t> bits;
    int checked = 0;
    while (checked < 20000) {
        uint32_t b = bits(random);
        float x;
        memcpy(&x, &b, sizeof x);
        // Infinities and NaNs, about one pattern in 256, are drawn again without being counted.
        if (!std::isfinite(x)) continue;
        checked++;
        char text[128];
        snprintf(text, sizeof text, "%.9g", static_cast<double>(x)); // enough digits for a float
        float back = 0;
        ASSERT_EQ(vf_sscanf(text, "%f", &back), 1) << text;
        ASSERT_EQ(back, x) << text;
    }
    // "%f" written by the game, read back: the nearest float to what was written
    for (int i = 0; i < 20000; i++) {
        // A fraction below 1 with seven digits, scaled by 2^-20 up to 2^19, so at most six digits
        // stand before the point.
        float x =
            std::ldexp(static_cast<float>(bits(random) % 10000000) / 1e7f, static_cast<int>(bits(random) % 40) - 20);
        if (bits(random) & 1) x = -x;
        char mine[512], ref[512];
        vf_snprintf(mine, sizeof mine, "%f", static_cast<double>(x));
        snprintf(ref, sizeof ref, "%f", static_cast<double>(x));
        ASSERT_STREQ(mine, ref);
        float back = 0;
        ASSERT_EQ(vf_sscanf(mine, "%f", &back), 1);
        // Compared with the printed text, not with x: six decimals lose most of a value near
        // 2^-20, so x itself need not come back.
        ASSERT_EQ(back, strtof(ref, nullptr)) << mine;
    }
}

// Doubles are held to a looser rule than floats: the value read may be one neighbour away from the
// one written. Seventeen digits identify a double, so any difference comes from the reader.
TEST(VfFormat, DoubleReadsWithinOneUnitInTheLastPlace)
{
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; i++) {
        uint64_t b = random();
        double x;
        memcpy(&x, &b, sizeof x);
        if (!std::isfinite(x)) continue;
        char text[64];
        snprintf(text, sizeof text, "%.17g", x);
        double back = 0;
        ASSERT_EQ(vf_sscanf(text, "%lf", &back), 1);
        // The allowed difference is the gap to the next double above x, which grows with the size
        // of x.
        ASSERT_LE(std::fabs(back - x), std::fabs(std::nextafter(x, INFINITY) - x)) << text;
    }
    // For these texts the tolerance does not apply: the reader has to give the same double as
    // strtod.
    for (const char* text : {"0.1", "1e-5", "123456.789", "2.5", "1e22", "1e23", "0.3", "1.7976931348623158e308",
                             "-1.7976931348623158e308", "1.797693134862316e308"}) {
        double back = 0;
        ASSERT_EQ(vf_sscanf(text, "%lf", &back), 1);
        // Past the largest double the library gives an infinity; the reader, the largest double.
        const double want = strtod(text, nullptr);
        EXPECT_EQ(back, std::isinf(want) ? std::copysign(DBL_MAX, want) : want) << text;
    }
}

// Formats the same arguments with both functions and compares text and returned length. The
// arguments are evaluated twice, so they must have no side effects, and they must not use the
// names mine or ref, which the block declares. The output should stay under 600 characters, or
// only its beginning is compared.
#define EXPECT_SAME_AS_PRINTF(...)                                                                                     \
    do {                                                                                                               \
        char mine[600], ref[600];                                                                                      \
        int rm = vf_snprintf(mine, sizeof mine, __VA_ARGS__);                                                          \
        int rr = snprintf(ref, sizeof ref, __VA_ARGS__);                                                               \
        EXPECT_STREQ(mine, ref) << #__VA_ARGS__;                                                                       \
        EXPECT_EQ(rm, rr) << #__VA_ARGS__;                                                                             \
    } while (0)

TEST(VfFormat, MatchesPrintfOnEveryConversion)
{
    EXPECT_SAME_AS_PRINTF("plain text, no conversions");
    EXPECT_SAME_AS_PRINTF("%d|%5d|%-5d|%05d|%+d|% d|%.3d", 42, 42, 42, -42, 42, 42, 7);
    EXPECT_SAME_AS_PRINTF("%u %x %X %#x %o %#o %lu %lld %zu", 3000000000u, 255u, 255u, 255u, 8u, 8u, 123456789012ul,
                          -9000000000ll, static_cast<size_t>(77));
    // The values are cut to the size letters before printing: 300 becomes 44 and 70000 becomes
    // 4464.
    EXPECT_SAME_AS_PRINTF("%hhd %hd %ld", 300, 70000, -1l);
    EXPECT_SAME_AS_PRINTF("%*d|%-*d|%.*d", 6, 1, 6, 2, 4, 3);
    EXPECT_SAME_AS_PRINTF("%s|%10s|%-10s|%.2s|%c|%3c|%%", "abc", "abc", "abc", "abc", 'z', 'y');
    EXPECT_SAME_AS_PRINTF("%f %f %f %f", 0.0, -0.0, 1.0 / 3, 5.0);
    // 2.5 lies exactly between two results and goes to the even one, 2, whereas 0.05 as a double
    // is slightly above the middle and gives 0.1.
    EXPECT_SAME_AS_PRINTF("%.0f %.1f %.10f %#.0f %+f % f", 2.5, 0.05, 1e-7, 3.0, 1.5, 1.5);
    EXPECT_SAME_AS_PRINTF("%12.3f|%-12.3f|%012.3f|%+012.3f", -3.14159, 3.14159, -3.14159, 3.14159);
    EXPECT_SAME_AS_PRINTF("%f", 1e300);
    EXPECT_SAME_AS_PRINTF("%f %F %e %E", INFINITY, -INFINITY, INFINITY, NAN);
    // The zero flag has no effect on infinities; they are padded with blanks.
    EXPECT_SAME_AS_PRINTF("%08f|%-8f|", INFINITY, NAN);
    EXPECT_SAME_AS_PRINTF("%e %.0e %.3e %#.0e %E %e", 12345.678, 5.5, 1e-300, 2.0, 6.02e23, 0.0);
    EXPECT_SAME_AS_PRINTF("%g %g %g %g %g %g", 100000.0, 1000000.0, 1e-4, 1e-5, 0.0001234, 123.456);
    EXPECT_SAME_AS_PRINTF("%.3g %.10g %G %#g %#.3g %g %.0g", 3.14159, 1.0 / 3, 1e-20, 1.5, 2.0, 0.0, 7.7);
    // %g has to choose its style after rounding. 999999.5 rounds up to seven digits and prints as
    // 1e+06, while 9.9999995e-5 rounds up to 0.0001 and needs no exponent.
    EXPECT_SAME_AS_PRINTF("%g %g", 999999.5, 9.9999995e-5);
    EXPECT_SAME_AS_PRINTF("%a %A %.2a", 1.5, -0.375, 1.0 / 3);
    EXPECT_SAME_AS_PRINTF("%Lf %Le %Lg", 1.25L, 3.5e100L, 0.1L);
    EXPECT_SAME_AS_PRINTF("%10.4Lf|%.30f", 2.0L / 3, 0.1);
}

TEST(VfFormat, SnprintfTruncatesAndCountsWanted)
{
    char small[6];
    // The result is the length of the whole text, "abcdef-12", not of the part that fitted. Five
    // characters and the terminator are stored.
    EXPECT_EQ(vf_snprintf(small, sizeof small, "%s-%d", "abcdef", 12), 9);
    EXPECT_STREQ(small, "abcde");
    // With size 0 nothing is written and a null buffer is allowed; the call just measures
    // "1.000000".
    EXPECT_EQ(vf_snprintf(nullptr, 0, "%f", 1.0), 8);
    int n = 0;
    char buffer[32];
    vf_snprintf(buffer, sizeof buffer, "abc%n%d", &n, 5);
    // %n stores what was written before it, so the digit that follows is not counted.
    EXPECT_EQ(n, 3);
}

TEST(VfFormat, PrintfToAStreamWritesTheFile)
{
    std::string made = test_scratch_file("vfprintf");
    const char* path = made.c_str();
    vf_stream s;
    ASSERT_EQ(vf_open_path(&s, path, "wb"), 1);
    std::string big(3000, 'q'); // more than the writer's block
    // "laps=5.000000" and its newline are 14 characters; the long string and its newline add 3001.
    EXPECT_EQ(vf_printf(&s, "laps=%f\n%s\n", 5.0, big.c_str()), 14 + 3001);
    // Ends the writing stream before the file is opened again, so that all of the output can be
    // read back.
    vf_end(&s);
    ASSERT_EQ(vf_open_path(&s, path, "rb"), 1);
    char line[64];
    ASSERT_NE(vf_gets(&s, line, sizeof line), nullptr);
    EXPECT_STREQ(line, "laps=5.000000\n");
    vf_end(&s);
    unlink(path);
}

} // namespace
