// Formatted reading and writing on streams. Numbers are converted here, not by the C library,
// so that every text file reads and writes the same way whatever the process locale is.
#include "services/vf.h"

#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// ---- reading ----

namespace {

// Where the reader takes characters from: a stream (look-ahead held in its push-back) or a string.
struct scan_source {
    vf_stream* stream;
    const unsigned char* text;
    int32_t taken; // characters consumed since the call began (%n)
};

int peek(scan_source* src)
{
    if (src->stream != nullptr) return vf_peekc(src->stream);
    return *src->text != 0 ? *src->text : -1;
}

void advance(scan_source* src)
{
    if (src->stream != nullptr)
        src->stream->push_back = -1;
    else
        src->text++;
    src->taken++;
}

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int skip_blanks(scan_source* src)
{
    int c;
    while (is_blank(c = peek(src))) advance(src);
    return c;
}

int digit_value(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

const int32_t unlimited = 1000000;

// 1 with *out set, 0 when no digit was found, -1 at the end of the input. Base 0 as %i.
int scan_int(scan_source* src, int base, int32_t width, int32_t* out)
{
    if (width == 0) width = unlimited;
    int c = peek(src);
    if (c < 0) return -1;
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        advance(src);
        width--;
        c = peek(src);
        if (c < 0) return -1;
    }
    bool digits = false;
    if (base == 0) {
        if (width <= 0) return 0;
        if (c >= '1' && c <= '9') {
            base = 10;
        } else if (c == '0') {
            advance(src);
            width--;
            digits = true;
            base = 8;
            if (width > 0 && ((c = peek(src)) == 'x' || c == 'X')) {
                advance(src);
                width--;
                base = 16;
            }
        } else {
            return 0;
        }
    }
    uint32_t value = 0; // 32-bit arithmetic, wrapping like the files' writers expect
    while (width > 0) {
        int d = digit_value(peek(src));
        if (d >= base) break;
        value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
        advance(src);
        width--;
        digits = true;
    }
    if (!digits) return 0;
    if (negative) value = 0u - value;
    *out = static_cast<int32_t>(value);
    return 1;
}

// Powers 10^(2^k), k = 0..12, rounded once by the compiler.
const long double powers_of_ten[13] = {1e1L,   1e2L,   1e4L,   1e8L,    1e16L,   1e32L,  1e64L,
                                       1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};

long double power_of_ten(int32_t n)
{
    long double p = 1.0L;
    while (n >= 8192) {
        p *= powers_of_ten[12];
        n -= 4096;
    }
    for (int k = 12; k >= 0; k--)
        if (n & (1 << k)) p *= powers_of_ten[k];
    return p;
}

// 1 with *out set, 0 when nothing matched, -1 at the end of the input.
int scan_decimal(scan_source* src, int32_t width, long double* out)
{
    if (width == 0) width = unlimited;
    width--; // one character is kept for a sign, present or not
    int c = peek(src);
    if (c < 0) return -1;
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        advance(src);
    }
    long double m = 0.0L;
    int32_t exponent = 0;
    bool any = false, dot = false;
    while (width > 0) {
        c = peek(src);
        if (c >= '0' && c <= '9') {
            if (m < 1e300L) {
                m = m * 10.0L + (c - '0');
                if (dot) exponent--;
            } else if (!dot) {
                exponent++; // digits past any precision only scale the value
            }
            any = true;
        } else if (c == '.' && !dot) {
            dot = true;
            any = true;
        } else {
            break;
        }
        advance(src);
        width--;
    }
    if (!any) return 0;
    if (width > 0 && ((c = peek(src)) == 'e' || c == 'E')) {
        advance(src);
        width--;
        bool exponent_negative = false;
        c = peek(src);
        if (width > 0 && (c == '-' || c == '+')) {
            exponent_negative = c == '-';
            advance(src);
            width--;
        }
        int32_t e = 0;
        while (width > 0 && (c = peek(src)) >= '0' && c <= '9') {
            if (e < 100000) e = e * 10 + (c - '0');
            advance(src);
            width--;
        }
        exponent += exponent_negative ? -e : e;
    }
    long double value = 0.0L;
    if (m != 0.0L) {
        if (exponent < -200000) exponent = -200000;
        if (exponent > 200000) exponent = 200000;
        long double p = power_of_ten(exponent < 0 ? -exponent : exponent);
        value = exponent < 0 ? m / p : m * p;
    }
    *out = negative ? -value : value;
    return 1;
}

// Values beyond the stored type's range are stored as its largest finite value of their sign: an
// infinity read from a file would be written back as "inf", which no reader takes.
float to_float(long double v)
{
    if (v >= FLT_MAX) return FLT_MAX;
    if (v <= -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
}

double to_double(long double v)
{
    if (v >= DBL_MAX) return DBL_MAX;
    if (v <= -DBL_MAX) return -DBL_MAX;
    return static_cast<double>(v);
}

long double to_long_double(long double v)
{
    if (v >= LDBL_MAX) return LDBL_MAX;
    if (v <= -LDBL_MAX) return -LDBL_MAX;
    return v;
}

// Parses a %[ set starting after the '['; returns the character after the closing ']',
// or null when the format has no closing ']'.
const char* parse_set(const char* f, bool member[256])
{
    bool invert = false;
    if (*f == '^') {
        invert = true;
        f++;
    }
    memset(member, 0, 256);
    const char* start = f;
    while (*f != 0 && (*f != ']' || f == start)) {
        unsigned char lo = static_cast<unsigned char>(*f);
        if (f[1] == '-' && f[2] != ']' && f[2] != 0 && static_cast<unsigned char>(f[2]) >= lo) {
            for (int c = lo; c <= static_cast<unsigned char>(f[2]); c++) member[c] = true;
            f += 3;
        } else {
            member[lo] = true;
            f++;
        }
    }
    if (*f != ']') return nullptr;
    if (invert)
        for (int c = 0; c < 256; c++) member[c] = !member[c];
    return f + 1;
}

enum { SIZE_CHAR = -2, SIZE_SHORT = -1, SIZE_PLAIN = 0, SIZE_LONG = 1, SIZE_LONG_LONG = 2 };

void store_int(va_list* ap, int size, int32_t value)
{
    switch (size) {
    case SIZE_CHAR:
        *va_arg(*ap, signed char*) = static_cast<signed char>(value);
        break;
    case SIZE_SHORT:
        *va_arg(*ap, short*) = static_cast<short>(value);
        break;
    case SIZE_LONG:
        *va_arg(*ap, long*) = value;
        break;
    case SIZE_LONG_LONG:
        *va_arg(*ap, long long*) = value;
        break;
    default:
        *va_arg(*ap, int*) = value;
        break;
    }
}

int scan(scan_source* src, const char* fmt, va_list* ap)
{
    int count = 0;
    const char* f = fmt;
    // The input ended at a field: what was assigned, or -1 when nothing was.
#define INPUT_ENDED() return count > 0 ? count : -1
    while (*f != 0) {
        unsigned char fc = static_cast<unsigned char>(*f);
        if (is_blank(fc)) {
            f++;
            skip_blanks(src);
            continue;
        }
        if (fc != '%') {
            if (peek(src) != fc) return -1;
            advance(src);
            f++;
            continue;
        }
        f++;
        int32_t width = 0;
        bool suppress = false;
        int size = SIZE_PLAIN;
        for (;; f++) {
            if (*f >= '0' && *f <= '9') {
                if (width < unlimited) width = width * 10 + (*f - '0');
            } else if (*f == '*') {
                suppress = true;
            } else if (*f == 'h') {
                size = size == SIZE_SHORT ? SIZE_CHAR : SIZE_SHORT; // "hh" points at one byte
            } else if (*f == 'l') {
                size = size == SIZE_LONG ? SIZE_LONG_LONG : SIZE_LONG;
            } else if (*f == 'L' || *f == 'q') {
                size = SIZE_LONG_LONG;
            } else {
                break;
            }
        }
        if (width > unlimited) width = unlimited;
        char conversion = *f;
        if (conversion == 0) return count;
        f++;
        switch (conversion) {
        case '%':
            if (peek(src) != '%') return -1;
            advance(src);
            break;
        case 'n':
            if (!suppress) store_int(ap, size, src->taken);
            break;
        case 'd':
        case 'i':
        case 'o':
        case 'x':
        case 'X': {
            if (skip_blanks(src) < 0) INPUT_ENDED();
            int base = conversion == 'd' ? 10 : conversion == 'i' ? 0 : conversion == 'o' ? 8 : 16;
            int32_t value = 0;
            int r = scan_int(src, base, width, &value);
            if (r < 0) INPUT_ENDED();
            if (r == 0) return count;
            if (!suppress) {
                store_int(ap, size, value);
                count++;
            }
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            if (skip_blanks(src) < 0) INPUT_ENDED();
            long double value = 0;
            int r = scan_decimal(src, width, &value);
            if (r < 0) INPUT_ENDED();
            if (r == 0) return count;
            if (!suppress) {
                if (size == SIZE_LONG_LONG)
                    *va_arg(*ap, long double*) = to_long_double(value);
                else if (size == SIZE_LONG)
                    *va_arg(*ap, double*) = to_double(value);
                else
                    *va_arg(*ap, float*) = to_float(value);
                count++;
            }
            break;
        }
        case 's': {
            if (!suppress && width == 0) return count; // no width: the buffer's size is unknown, so nothing is written
            int c = skip_blanks(src);
            if (c < 0) INPUT_ENDED();
            int32_t limit = width == 0 ? INT32_MAX : width;
            char* out = suppress ? nullptr : va_arg(*ap, char*);
            int32_t n = 0;
            while (n < limit && (c = peek(src)) >= 0 && !is_blank(c)) {
                if (out != nullptr) out[n] = static_cast<char>(c);
                n++;
                advance(src);
            }
            if (out != nullptr) {
                out[n] = 0;
                count++;
            }
            break;
        }
        case 'c': {
            int32_t n = width == 0 ? 1 : width;
            char* out = suppress ? nullptr : va_arg(*ap, char*);
            for (int32_t i = 0; i < n; i++) {
                int c = peek(src);
                if (c < 0) INPUT_ENDED();
                if (out != nullptr) out[i] = static_cast<char>(c);
                advance(src);
            }
            if (!suppress) count++;
            break;
        }
        case '[': {
            bool member[256];
            f = parse_set(f, member);
            if (f == nullptr) return count;
            if (!suppress && width == 0) return count; // see %s
            if (peek(src) < 0) INPUT_ENDED();
            int32_t limit = width == 0 ? INT32_MAX : width;
            char* out = suppress ? nullptr : va_arg(*ap, char*);
            int32_t n = 0;
            int c;
            while (n < limit && (c = peek(src)) >= 0 && member[c]) {
                if (out != nullptr) out[n] = static_cast<char>(c);
                n++;
                advance(src);
            }
            if (n == 0) return count;
            if (out != nullptr) {
                out[n] = 0;
                count++;
            }
            break;
        }
        default:
            return count;
        }
    }
#undef INPUT_ENDED
    return count;
}

} // namespace

int vf_vscanf(vf_stream* s, const char* fmt, va_list ap)
{
    scan_source src = {s, nullptr, 0};
    va_list copy;
    va_copy(copy, ap);
    int r = scan(&src, fmt, &copy);
    va_end(copy);
    return r;
}

int vf_scanf(vf_stream* s, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vf_vscanf(s, fmt, ap);
    va_end(ap);
    return r;
}

int vf_vsscanf(const char* text, const char* fmt, va_list ap)
{
    scan_source src = {nullptr, reinterpret_cast<const unsigned char*>(text != nullptr ? text : ""), 0};
    va_list copy;
    va_copy(copy, ap);
    int r = scan(&src, fmt, &copy);
    va_end(copy);
    return r;
}

int vf_sscanf(const char* text, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vf_vsscanf(text, fmt, ap);
    va_end(ap);
    return r;
}

int32_t vf_read_int(vf_stream* s)
{
    int value = 0;
    return vf_scanf(s, "%d", &value) == 1 ? value : INT32_MIN;
}

void vf_skip_comments(vf_stream* s)
{
    int n = 0;
    vf_scanf(s, " #%*[^\n]%n", &n);
}

// ---- writing ----

namespace {

// Where formatted output goes: a file (buffered here, written in blocks) or a caller's buffer.
struct print_sink {
    FILE* file;
    char* buffer;
    size_t size;
    size_t total; // characters produced so far
    bool failed;
    size_t pending;
    char block[1024];
};

void flush_sink(print_sink* out)
{
    if (out->file != nullptr && out->pending > 0) {
        if (fwrite(out->block, 1, out->pending, out->file) != out->pending) out->failed = true;
        out->pending = 0;
    }
}

void put(print_sink* out, const char* text, size_t n)
{
    if (out->file != nullptr) {
        while (n > 0) {
            size_t room = sizeof out->block - out->pending;
            size_t k = n < room ? n : room;
            memcpy(out->block + out->pending, text, k);
            out->pending += k;
            text += k;
            n -= k;
            out->total += k;
            if (out->pending == sizeof out->block) flush_sink(out);
        }
        return;
    }
    if (out->buffer != nullptr && out->size > 0 && out->total < out->size - 1) {
        size_t room = out->size - 1 - out->total;
        memcpy(out->buffer + out->total, text, n < room ? n : room);
    }
    out->total += n;
}

void put_repeat(print_sink* out, char c, size_t n)
{
    char run[64];
    memset(run, c, sizeof run);
    while (n > 0) {
        size_t k = n < sizeof run ? n : sizeof run;
        put(out, run, k);
        n -= k;
    }
}

struct spec {
    bool left, plus, space, alt, zero;
    int width;     // -1: none
    int precision; // -1: none
    char length[3];
    char conversion;
};

// Pads text of n characters to the width; zero padding goes after the sign or 0x prefix.
void put_padded(print_sink* out, const spec& sp, const char* text, size_t n, size_t prefix, bool zero_ok)
{
    size_t width = sp.width > 0 ? static_cast<size_t>(sp.width) : 0;
    size_t pad = width > n ? width - n : 0;
    if (sp.left) {
        put(out, text, n);
        put_repeat(out, ' ', pad);
    } else if (sp.zero && zero_ok) {
        put(out, text, prefix);
        put_repeat(out, '0', pad);
        put(out, text + prefix, n - prefix);
    } else {
        put_repeat(out, ' ', pad);
        put(out, text, n);
    }
}

// Formats one floating value into text (malloc'd when large); returns its length, or -1.
template <typename T> long format_float(const spec& sp, T value, char** text, char* local, size_t local_size)
{
    char conv = sp.conversion;
    bool upper = conv == 'F' || conv == 'E' || conv == 'G' || conv == 'A';
    char lower = static_cast<char>(upper ? conv - 'A' + 'a' : conv);
    int precision = sp.precision;
    size_t need = local_size;
    *text = local;
    for (int attempt = 0; attempt < 2; attempt++) {
        char* buf = *text;
        size_t at = 0;
        bool negative = std::signbit(value);
        T magnitude = negative ? -value : value;
        if (negative)
            buf[at++] = '-';
        else if (sp.plus)
            buf[at++] = '+';
        else if (sp.space)
            buf[at++] = ' ';
        size_t body = at;
        char* end = buf + need - 8; // room for "0x", a '.' and the terminator
        std::to_chars_result r{};
        bool finite = std::isfinite(magnitude);
        if (!finite) {
            const char* word = std::isnan(magnitude) ? "nan" : "inf";
            memcpy(buf + at, word, 3);
            r.ptr = buf + at + 3;
            r.ec = std::errc();
        } else if (lower == 'f') {
            r = std::to_chars(buf + at, end, magnitude, std::chars_format::fixed, precision < 0 ? 6 : precision);
        } else if (lower == 'e') {
            r = std::to_chars(buf + at, end, magnitude, std::chars_format::scientific, precision < 0 ? 6 : precision);
        } else if (lower == 'a') {
            buf[at++] = '0';
            buf[at++] = 'x';
            if (precision < 0)
                r = std::to_chars(buf + at, end, magnitude, std::chars_format::hex);
            else
                r = std::to_chars(buf + at, end, magnitude, std::chars_format::hex, precision);
        } else { // g: fixed or scientific by the exponent, as printf chooses
            int p = precision < 0 ? 6 : precision == 0 ? 1 : precision;
            int x = 0;
            if (magnitude != 0) {
                // the exponent after rounding to p digits decides the form
                char small[512];
                size_t probe_size = static_cast<size_t>(p) + 5100;
                char* probe = probe_size <= sizeof small ? small : static_cast<char*>(malloc(probe_size));
                if (probe == nullptr) return -1;
                if (probe_size <= sizeof small) probe_size = sizeof small;
                auto pr = std::to_chars(probe, probe + probe_size - 1, magnitude, std::chars_format::scientific, p - 1);
                const char* e = nullptr;
                if (pr.ec == std::errc()) {
                    *pr.ptr = 0;
                    e = strchr(probe, 'e');
                }
                x = e != nullptr ? atoi(e + 1) : 0;
                if (probe != small) free(probe);
            }
            if (p > x && x >= -4)
                r = std::to_chars(buf + at, end, magnitude, std::chars_format::fixed, p - 1 - x);
            else
                r = std::to_chars(buf + at, end, magnitude, std::chars_format::scientific, p - 1);
            if (r.ec == std::errc() && !sp.alt) {
                // drop trailing zeros of the fraction, and a bare '.'
                char* e = static_cast<char*>(memchr(buf + at, 'e', static_cast<size_t>(r.ptr - (buf + at))));
                char* frac_end = e != nullptr ? e : r.ptr;
                if (memchr(buf + at, '.', static_cast<size_t>(frac_end - (buf + at))) != nullptr) {
                    char* z = frac_end;
                    while (z[-1] == '0') z--;
                    if (z[-1] == '.') z--;
                    size_t tail = static_cast<size_t>(r.ptr - frac_end);
                    memmove(z, frac_end, tail);
                    r.ptr = z + tail;
                }
            }
        }
        if (r.ec != std::errc()) {
            // too long for the local buffer: once more in a buffer big enough for any value
            need = 5000 + static_cast<size_t>(precision < 0 ? 0 : precision) + 32;
            char* big = static_cast<char*>(malloc(need));
            if (big == nullptr || attempt == 1) {
                free(big);
                return -1;
            }
            *text = big;
            continue;
        }
        if (finite && sp.alt && memchr(buf + body, '.', static_cast<size_t>(r.ptr - (buf + body))) == nullptr) {
            // '#': always a decimal point, before any exponent
            char* e = static_cast<char*>(
                memchr(buf + body, lower == 'a' ? 'p' : 'e', static_cast<size_t>(r.ptr - (buf + body))));
            if (e == nullptr) e = r.ptr;
            memmove(e + 1, e, static_cast<size_t>(r.ptr - e));
            *e = '.';
            r.ptr++;
        }
        if (upper)
            for (char* c = buf; c < r.ptr; c++)
                if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
        return r.ptr - buf;
    }
    return -1;
}

bool put_float(print_sink* out, const spec& sp, long double value, bool is_long)
{
    char local[512];
    char* text = nullptr;
    long n = is_long ? format_float<long double>(sp, value, &text, local, sizeof local)
                     : format_float<double>(sp, static_cast<double>(value), &text, local, sizeof local);
    if (n < 0) return false;
    size_t prefix = 0;
    if (text[0] == '-' || text[0] == '+' || text[0] == ' ') prefix = 1;
    if ((sp.conversion == 'a' || sp.conversion == 'A') && static_cast<size_t>(n) >= prefix + 2) prefix += 2;
    bool finite = std::isfinite(value);
    put_padded(out, sp, text, static_cast<size_t>(n), prefix, finite);
    if (text != local) free(text);
    return true;
}

// Integers and pointers: the C library's conversion of exactly one field, which no locale changes
// (the grouping flag is not passed on).
template <typename T> bool put_with_libc(print_sink* out, const spec& sp, T value)
{
    char fmt[32];
    size_t at = 0;
    fmt[at++] = '%';
    if (sp.left) fmt[at++] = '-';
    if (sp.plus) fmt[at++] = '+';
    if (sp.space) fmt[at++] = ' ';
    if (sp.alt) fmt[at++] = '#';
    if (sp.zero) fmt[at++] = '0';
    if (sp.width >= 0) fmt[at++] = '*';
    if (sp.precision >= 0) {
        fmt[at++] = '.';
        fmt[at++] = '*';
    }
    for (const char* l = sp.length; *l != 0; l++) fmt[at++] = *l;
    fmt[at++] = sp.conversion;
    fmt[at] = 0;
    int width = sp.width < 0 ? 0 : sp.width;
    int precision = sp.precision < 0 ? 0 : sp.precision;
    char local[256];
    int n;
    if (sp.width >= 0 && sp.precision >= 0)
        n = snprintf(local, sizeof local, fmt, width, precision, value);
    else if (sp.width >= 0)
        n = snprintf(local, sizeof local, fmt, width, value);
    else if (sp.precision >= 0)
        n = snprintf(local, sizeof local, fmt, precision, value);
    else
        n = snprintf(local, sizeof local, fmt, value);
    if (n < 0) return false;
    if (static_cast<size_t>(n) < sizeof local) {
        put(out, local, static_cast<size_t>(n));
        return true;
    }
    char* big = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
    if (big == nullptr) return false;
    if (sp.width >= 0 && sp.precision >= 0)
        snprintf(big, static_cast<size_t>(n) + 1, fmt, width, precision, value);
    else if (sp.width >= 0)
        snprintf(big, static_cast<size_t>(n) + 1, fmt, width, value);
    else if (sp.precision >= 0)
        snprintf(big, static_cast<size_t>(n) + 1, fmt, precision, value);
    else
        snprintf(big, static_cast<size_t>(n) + 1, fmt, value);
    put(out, big, static_cast<size_t>(n));
    free(big);
    return true;
}

bool is_length(char c) { return c == 'h' || c == 'l' || c == 'L' || c == 'q' || c == 'j' || c == 'z' || c == 't'; }

int format(print_sink* out, const char* fmt, va_list* ap)
{
    const char* f = fmt;
    while (*f != 0) {
        if (*f != '%') {
            const char* run = f;
            while (*f != 0 && *f != '%') f++;
            put(out, run, static_cast<size_t>(f - run));
            continue;
        }
        f++;
        spec sp = {};
        sp.width = -1;
        sp.precision = -1;
        for (;; f++) {
            if (*f == '-')
                sp.left = true;
            else if (*f == '+')
                sp.plus = true;
            else if (*f == ' ')
                sp.space = true;
            else if (*f == '#')
                sp.alt = true;
            else if (*f == '0')
                sp.zero = true;
            else if (*f == '\'') {
            } // grouping depends on the locale: ignored
            else
                break;
        }
        if (*f == '*') {
            int w = va_arg(*ap, int);
            if (w < 0) {
                sp.left = true;
                w = w == INT_MIN ? INT_MAX : -w;
            }
            sp.width = w;
            f++;
        } else if (*f >= '0' && *f <= '9') {
            sp.width = 0;
            while (*f >= '0' && *f <= '9') {
                if (sp.width < 100000000) sp.width = sp.width * 10 + (*f - '0');
                f++;
            }
        }
        if (*f == '.') {
            f++;
            sp.precision = 0;
            if (*f == '*') {
                int p = va_arg(*ap, int);
                sp.precision = p < 0 ? -1 : p;
                f++;
            } else {
                while (*f >= '0' && *f <= '9') {
                    if (sp.precision < 100000000) sp.precision = sp.precision * 10 + (*f - '0');
                    f++;
                }
            }
        }
        size_t nl = 0;
        while (is_length(*f) && nl < 2) sp.length[nl++] = *f++;
        sp.length[nl] = 0;
        if (sp.left) sp.zero = false;
        sp.conversion = *f;
        if (*f == 0) break;
        f++;
        bool is_long = strcmp(sp.length, "l") == 0,
             is_long_long = strcmp(sp.length, "ll") == 0 || strcmp(sp.length, "q") == 0 || strcmp(sp.length, "L") == 0;
        if (strcmp(sp.length, "q") == 0 || strcmp(sp.length, "L") == 0) strcpy(sp.length, "ll");
        bool ok = true;
        switch (sp.conversion) {
        case '%':
            put(out, "%", 1);
            break;
        case 'd':
        case 'i':
            if (is_long)
                ok = put_with_libc(out, sp, va_arg(*ap, long));
            else if (is_long_long)
                ok = put_with_libc(out, sp, va_arg(*ap, long long));
            else if (sp.length[0] == 'j')
                ok = put_with_libc(out, sp, va_arg(*ap, intmax_t));
            else if (sp.length[0] == 'z' || sp.length[0] == 't')
                ok = put_with_libc(out, sp, va_arg(*ap, ptrdiff_t));
            else
                ok = put_with_libc(out, sp, va_arg(*ap, int));
            break;
        case 'o':
        case 'u':
        case 'x':
        case 'X':
            if (is_long)
                ok = put_with_libc(out, sp, va_arg(*ap, unsigned long));
            else if (is_long_long)
                ok = put_with_libc(out, sp, va_arg(*ap, unsigned long long));
            else if (sp.length[0] == 'j')
                ok = put_with_libc(out, sp, va_arg(*ap, uintmax_t));
            else if (sp.length[0] == 'z' || sp.length[0] == 't')
                ok = put_with_libc(out, sp, va_arg(*ap, size_t));
            else
                ok = put_with_libc(out, sp, va_arg(*ap, unsigned int));
            break;
        case 'p':
            ok = put_with_libc(out, sp, va_arg(*ap, void*));
            break;
        case 'c': {
            char c = static_cast<char>(va_arg(*ap, int));
            put_padded(out, sp, &c, 1, 0, false);
            break;
        }
        case 's': {
            const char* text = va_arg(*ap, const char*);
            if (text == nullptr) text = "(null)";
            size_t n = sp.precision >= 0 ? strnlen(text, static_cast<size_t>(sp.precision)) : strlen(text);
            put_padded(out, sp, text, n, 0, false);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (strcmp(sp.length, "ll") == 0)
                ok = put_float(out, sp, va_arg(*ap, long double), true);
            else
                ok = put_float(out, sp, va_arg(*ap, double), false);
            break;
        case 'n': {
            int v = out->total > INT_MAX ? INT_MAX : static_cast<int>(out->total);
            if (sp.length[0] == 'h')
                *va_arg(*ap, short*) = static_cast<short>(v);
            else if (is_long)
                *va_arg(*ap, long*) = v;
            else if (is_long_long)
                *va_arg(*ap, long long*) = v;
            else
                *va_arg(*ap, int*) = v;
            break;
        }
        default:
            return -1; // unknown conversion: the arguments can no longer be walked
        }
        if (!ok) return -1;
    }
    return 0;
}

} // namespace

int vf_vprintf(vf_stream* s, const char* fmt, va_list ap)
{
    print_sink out = {};
    out.file = s->file;
    va_list copy;
    va_copy(copy, ap);
    int r = format(&out, fmt, &copy);
    va_end(copy);
    flush_sink(&out);
    if (r < 0 || out.failed || out.total > INT_MAX) return -1;
    return static_cast<int>(out.total);
}

int vf_printf(vf_stream* s, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vf_vprintf(s, fmt, ap);
    va_end(ap);
    return r;
}

int vf_vsnprintf(char* buffer, size_t size, const char* fmt, va_list ap)
{
    print_sink out = {};
    out.buffer = buffer;
    out.size = size;
    va_list copy;
    va_copy(copy, ap);
    int r = format(&out, fmt, &copy);
    va_end(copy);
    if (buffer != nullptr && size > 0) buffer[out.total < size ? out.total : size - 1] = 0;
    if (r < 0 || out.total > INT_MAX) return -1;
    return static_cast<int>(out.total);
}

int vf_snprintf(char* buffer, size_t size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vf_vsnprintf(buffer, size, fmt, ap);
    va_end(ap);
    return r;
}
