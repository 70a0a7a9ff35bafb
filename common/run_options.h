// What the command line sets for one run and nothing saves: the run options that start-up, the main
// loop and the cameras read, and the run-only values of the race, the demos and the network client.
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
};
extern run_option_set run_options;

extern const char* demo_path;       // demo to play (a leading '@' makes it a data file); null = none
extern int32_t accurate_skip;       // --accurate-skip: demo seeking replays race ticks
extern const char* server_password; // --password: only its proof is ever sent; never logged
extern double fake_lag;             // --fake-lag: seconds added to every received datagram, 0..1
extern int32_t fake_loss;           // --fake-loss: percent of received datagrams dropped, 0..100
extern int32_t rotate_lineup;       // --rotate-lineup: slots the New Race lineup moves after each start
extern int32_t show_render_stats;   // --draw-render-stats: the overlays show the render statistics
