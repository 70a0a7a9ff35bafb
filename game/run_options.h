// What the command line sets for one run and nothing saves, read only by the shell: start-up, the
// main loop, the cameras, the HUD, the console and the New Race page. (The demos' and the network
// client's run-only values are theirs: race/demo.h, race/net_client.h.)
#pragma once
#include <cstdint>

struct run_option_set {
    int32_t no_sound;              // --nosound: open no audio device
    int32_t record_video;          // --record-video: every drawn frame to standard output
    const char* record_audio_path; // --record-audio: file receiving the mixed sound; null = none
    float lock_fps;                // --lock-fps: above 0 (offline), every frame counts 1/lock_fps s
    int32_t warp;                  // --warp: offline 100 steps per frame and endless races
    int32_t show_paused;           // 1; --hidden-pause: 0
    int32_t show_hud;              // 1; --hidden-hud: 0
    int32_t gl_finish;             // --glfinish: glFinish before every end of frame
    int32_t colour_bits;           // --depth: window flag word for vexa_gl_open (16)
    float chase_point[3];          // --chase-center: camera aim in the frame body's coordinates
    int32_t rotate_lineup;         // --rotate-lineup: slots the New Race lineup moves after each start
    int32_t show_render_stats;     // --draw-render-stats, "renderstats": the overlays show the render statistics
};
extern run_option_set run_options;
