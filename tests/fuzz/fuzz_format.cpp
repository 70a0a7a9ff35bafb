// Formatted reading: the scanf-like reader over strings and streams, with the formats the readers use.
// Every number read is finite, and what the writer prints of it reads back.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "services/vf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    float v[3];
    double d;
    int i, j, n;
    signed char c;
    char word[81], line[256], hash[2];
    vf_sscanf(text.c_str(), "[%f %f %f]", &v[0], &v[1], &v[2]);
    vf_sscanf(text.c_str(), " %d %d %n", &i, &j, &n);
    vf_sscanf(text.c_str(), "%80s %lf", word, &d);
    vf_sscanf(text.c_str(), " %1[#]%*[^\n]", hash);
    vf_sscanf(text.c_str(), "%255[^\n] %hhd", line, &c);
    vf_sscanf(text.c_str(), "%x %o %i %e %g", &i, &j, &n, &v[0], &v[1]);

    float f = 0;
    long double ld = 0;
    if (vf_sscanf(text.c_str(), "%f", &f) == 1) {
        if (!std::isfinite(f)) abort();
        for (const char* format : {"%f", "%e", "%g", "%a"}) {
            char printed[512];
            float again = 0;
            vf_snprintf(printed, sizeof printed, format, static_cast<double>(f));
            if (format[1] != 'a' && (vf_sscanf(printed, "%f", &again) != 1 || !std::isfinite(again))) abort();
        }
    }
    if (vf_sscanf(text.c_str(), "%lf", &d) == 1) {
        if (!std::isfinite(d)) abort();
        char printed[512];
        double again = 0;
        vf_snprintf(printed, sizeof printed, "%.17g", d);
        if (vf_sscanf(printed, "%lf", &again) != 1 || !std::isfinite(again)) abort();
    }
    if (vf_sscanf(text.c_str(), "%Lf", &ld) == 1 && !std::isfinite(ld)) abort();

    const std::string path = fuzz_write("format.txt", data, size);
    vf_stream s;
    if (!vf_open_path(&s, path.c_str(), "rb")) return 0;
    // Every call either takes input or ends: bounded by the input's length.
    for (size_t k = 0; k <= size; k++) {
        int got = vf_scanf(&s, " %80s [ %f %f %f ]", word, &v[0], &v[1], &v[2]);
        if (got <= 0) break;
        vf_skip_comments(&s);
    }
    while (vf_gets(&s, line, sizeof line)) {}
    vf_end(&s);
    return 0;
}
