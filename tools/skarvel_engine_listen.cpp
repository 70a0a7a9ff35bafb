// Records an engine voice through the readback mixer as the game's --record-audio does (unsigned
// 8-bit stereo at 88320 Hz, one 690-sample fragment per 1/128 s), for listening to the sound data.
// skarvel_engine_listen CLASS SKIN|- RPM_FROM RPM_TO TORQUE SECONDS OUT.raw
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "bike/engine_sound.h"
#include "common/globals.h"
#include "services/mdl.h"

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: skarvel_engine_listen CLASS SKIN|- RPM_FROM RPM_TO TORQUE SECONDS OUT.raw\n");
        return 1;
    }
    audio_device = vexa_audio_open_readback(nullptr, 88320, 690);
    if (!audio_device) return 1;
    static bike b{};
    b.model.engine_class = argv[1];
    engine_voice* voice = &engine_voices[0];
    engine_voice_setup(voice, &b, std::strcmp(argv[2], "-") ? argv[2] : nullptr);
    const float from = std::strtof(argv[3], nullptr), to = std::strtof(argv[4], nullptr);
    const float torque = std::strtof(argv[5], nullptr);
    const int steps = int(std::strtof(argv[6], nullptr) * 128);
    FILE* out = std::fopen(argv[7], "wb");
    if (!out) return 1;
    const float p[3] = {0, 0, -2}, w[3] = {0, 0, 0};
    camera_position[0] = camera_position[1] = camera_position[2] = 0;
    for (int i = 0; i < steps; i++) {
        const float rpm = from + (to - from) * float(i) / float(steps > 1 ? steps - 1 : 1);
        engine_voice_stream(voice, rpm, torque, p, w, 1.0f);
        std::fwrite(vexa_audio_read(audio_device), 1, 1380, out);
    }
    std::fclose(out);
    vexa_sound_free(voice->sound);
    vexa_audio_close(audio_device);
    engine_tables_free();
    return 0;
}
