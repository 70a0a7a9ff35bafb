// Engine sound files: a ".braap" file, or a "SOUNDTABLE" file when the input begins with that word,
// read as the voice set-up reads them, then a little synthesis over what was read. Sample files and
// tables the input names come from the generated data.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bike/engine_sound.h"
#include "fuzz_support.h"
#include "services/vf.h"
#include "services/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string home = fuzz_folder() + "engine/";
    static const bool once = [&] {
        std::filesystem::create_directories(home + "Skarvel");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        if (const char* data_dir = getenv("SKARVEL_FUZZ_DATA")) setenv("SKARVEL_HOME", data_dir, 1);
        vfs_reset_for_tests();
        return true;
    }();
    (void)once;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t first = text.find_first_not_of(" \t\r\n");
    const bool table = first != std::string::npos && text.compare(first, 10, "SOUNDTABLE") == 0;
    fuzz_write(table ? "engine/Skarvel/fuzz.soundtable" : "engine/Skarvel/fuzz.braap", data, size);

    static engine_voice voice;
    engine_params_builtin(&voice.params, "250f");
    if (table) {
        if (sound_table* t = engine_table_get("@fuzz.soundtable")) voice.params.table = t;
    } else if (vf_stream* s = vf_open("@fuzz.braap", "rb")) {
        engine_braap_read(&voice.params, s);
        vf_close(s);
    }
    if (voice.params.bias_count == 0) voice.params.bias_count = 1, voice.params.bias[0] = 0;
    if (voice.params.scale_count == 0) voice.params.scale_count = 1, voice.params.scale[0] = 1;
    std::memset(voice.ring, 0, sizeof voice.ring);
    voice.frequency = 10, voice.gain = 1, voice.last_rpm = 1000, voice.write_pos = 11025;
    voice.phase = voice.cycle = 0;
    const sound_cell& cell = voice.params.table->cells[0];
    for (engine_osc& o : voice.osc) o = engine_osc{cell.samples, cell.sample_count, 0, 0, 0};
    const float rpms[3] = {800, 6000, 14000};
    for (float rpm : rpms) engine_synthesize(&voice, 1500, rpm, rpm / 3000);
    engine_tables_free(); // every input is a table of its own
    return 0;
}
