// Engine sound files: the three class defaults (".braap") and, for the works skin of the tern250, a
// sound table of recorded four-stroke cycles with its raw 16-bit sample files.
#include "gen_engine_sounds.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gen.h"
#include "gen_rng.h"

namespace {

std::string numbers(gen_rng& rng, int count, float lo, float hi, int decimals)
{
    std::string out;
    char text[32];
    for (int i = 0; i < count; i++) {
        std::snprintf(text, sizeof text, " %.*f", decimals, double(rng.range(lo, hi)));
        out += text;
    }
    return out;
}

bool write_text(const std::string& path, const std::string& text)
{
    return gen_write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A four-stroke's cycles at rpm and load: one exhaust pulse every two turns, a damped low body tone
// (the thump) over a short burst of noise, each cycle a little different as a real engine's are.
std::vector<uint8_t> four_stroke_cycles(float rpm, float load, int cycles, uint32_t seed)
{
    gen_rng rng{seed};
    const double cycle_seconds = 120.0 / rpm;
    const int per_cycle = int(cycle_seconds * 44100.0);
    std::vector<uint8_t> out;
    double lowpass = 0;
    for (int k = 0; k < cycles; k++) {
        const double strength = (0.35 + 0.55 * load) * (0.85 + 0.3 * rng.unit());
        const double body = (rpm < 5000 ? 95.0 : 150.0) * (0.95 + 0.1 * rng.unit());
        const double decay = cycle_seconds * 0.22;
        for (int i = 0; i < per_cycle; i++) {
            const double t = i / 44100.0;
            const double noise = rng.range(-1, 1);
            lowpass += (noise - lowpass) * (0.25 + 0.35 * load);
            double v = strength * std::exp(-t / decay) * std::sin(2 * 3.141592653589793 * body * t);
            v += strength * (0.5 + 0.6 * load) * std::exp(-t / 0.0025) * lowpass;
            v += 0.25 * strength * std::exp(-t / (decay * 0.5)) * std::sin(2 * 3.141592653589793 * body * 2.03 * t);
            v = v > 0.97 ? 0.97 : v < -0.97 ? -0.97 : v;
            // Recorded with headroom: the bike's pipe adds its echoes (up to about 1.2 times at 8000 rpm).
            const int16_t s = int16_t(std::lround(v * 0.75 * 32767.0));
            out.push_back(uint8_t(uint16_t(s) & 0xFF));
            out.push_back(uint8_t(uint16_t(s) >> 8));
        }
    }
    return out;
}

} // namespace

bool gen_engine_sounds(const std::string& out)
{
    gen_rng rng{0x5eed27u};
    bool ok = true;
    // Four-stroke: the built-in thump with a long pipe and a slightly uneven beat.
    ok = ok &&
        write_text(out + "default250f.braap",
                   "# four-stroke: one firing every two turns, a long pipe\n"
                   "pipe 5 0.9182071685791016 -0.85 0 15\n"
                   "minrpm 1100\n"
                   "bias" +
                       numbers(rng, 7, -60, 60, 1) +
                       "\n"
                       "scale" +
                       numbers(rng, 5, 0.985f, 1.015f, 4) + "\n");
    // Two-stroke: every turn fires, but unevenly (it four-strokes off the pipe), a short bright pipe.
    ok = ok &&
        write_text(out + "default125.braap",
                   "# two-stroke: a firing every turn, ragged at part throttle\n"
                   "pipe 1.75 0.3 -0.75 0 15\n"
                   "minrpm 1400\n"
                   "bias" +
                       numbers(rng, 23, -450, 450, 1) +
                       "\n"
                       "scale 1 1 0.5 1 1 1 0.5 1 1 0.5 1\n");
    // Fifty: a small, high-revving two-stroke with a very short pipe: a buzz.
    ok = ok &&
        write_text(out + "default50.braap",
                   "# fifty: a high idle and a short pipe\n"
                   "pipe 0.9 0.2 -0.7 0 15\n"
                   "minrpm 3200\n"
                   "bias" +
                       numbers(rng, 9, -80, 80, 1) + "\n");
    // The works tern250 plays recorded cycles: two rpm rows by two load columns.
    const float rpms[2] = {2000, 9000};
    std::string table = "SOUNDTABLE 2 2\n2000 9000\n0 1\n";
    for (int r = 0; r < 2; r++) {
        for (int c = 0; c < 2; c++) {
            char name[64];
            std::snprintf(name, sizeof name, "tern250-works-%d-%d.raw", int(rpms[r]), c);
            ok = ok && gen_write_file(out + name, four_stroke_cycles(rpms[r], float(c), 4, 1000u + r * 10u + c));
            table += (r == 1 && c == 1) ? "0 2 1 3 -1 " : "-1 ";
            table += "4 @" + std::string(name) + "\n";
        }
    }
    ok = ok && write_text(out + "tern250-works.soundtable", table);
    ok = ok &&
        write_text(out + "tern250-fast-works.braap",
                   "# the works bike: recorded cycles\n"
                   "soundtable @tern250-works.soundtable\n"
                   "pipe 4.5 0.9182071685791016 -0.6 0 15\n"
                   "minrpm 1200\n"
                   "lowtorque -2.5\n"
                   "hightorque 3\n"
                   "bias" +
                       numbers(rng, 5, -40, 40, 1) + "\n");
    return ok;
}
