/*
 * Writes the drawn frames and the mixed sound out for a film, through two global streams. Each
 * stream pointer doubles as a switch: while it is null, nothing is written to it.
 */
#include "game/recording.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cstdlib>

#include "common/globals.h"
#include "platform/vexa.h"
#include "services/vf.h"

FILE* video_out = nullptr;
vf_stream* audio_dump = nullptr;

int32_t record_video_open()
{
    // Text still buffered must leave before descriptor 1 is redirected, or it would come out on
    // standard error.
    fflush(stdout);
    int fd = dup(STDOUT_FILENO);
    if (fd < 0) return 0;
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return 0;
    }
    // Standard output now goes where standard error goes, so nothing printed can reach the frames.
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        fclose(f);
        return 0;
    }
    video_out = f;
    return 1;
}

void record_video_close()
{
    if (video_out) {
        fclose(video_out);
        video_out = nullptr;
    }
}

void main_video_dump()
{
    const int32_t w = viewport.width, h = viewport.height;
    if (!video_out || w <= 0 || h <= 0) return;
    const size_t row = (size_t)w * 3;
    uint8_t* pixels = (uint8_t*)malloc(row * h);
    if (!pixels) return;
    // Rows are packed without padding: at width 5 a row is 15 bytes, but the default alignment of
    // 4 would store 16 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    fprintf(video_out, "P6\n%d %d\n255\n", w, h);
    for (int32_t y = h - 1; y >= 0; y--) fwrite(pixels + row * y, 1, row, video_out);
    fflush(video_out);
    free(pixels);
}

void main_audio_block()
{
    const uint8_t* block = vexa_audio_read(audio_device);
    if (block && audio_dump) vf_write(audio_dump, block, RECORD_AUDIO_BLOCK);
}
