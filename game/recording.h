// The two recordings for films of the game, both in game time: --record-video writes every drawn
// frame as a binary PPM to standard output, --record-audio one readback fragment (1380 bytes of
// unsigned 8-bit stereo at 88320 Hz) per race tick to its file.
#pragma once
#include <cstdint>
#include <cstdio>

struct vf_stream;

enum : int32_t {
    RECORD_AUDIO_RATE = 88320,
    RECORD_AUDIO_SAMPLES = 690,                    // 88320 / 128: one race tick
    RECORD_AUDIO_BLOCK = 2 * RECORD_AUDIO_SAMPLES, // bytes per tick
};

extern FILE* video_out;       // the video dump's stream; null while no video is recorded
extern vf_stream* audio_dump; // --record-audio's file; null when none or it did not open

// --record-video: standard output becomes the video's alone; anything else printed to standard
// output from here on (the orientation lines, libraries) goes to standard error. 1 on success.
int32_t record_video_open();
// Flushes and closes the video stream. No result.
void record_video_close();
// One frame of the video: the viewport read from the frame being drawn, header then rows top
// first; a frame there is no memory for is left out. No result.
void main_video_dump();
// One tick of the audio dump: the readback driver mixes a fragment, appended to the file. No result.
void main_audio_block();
