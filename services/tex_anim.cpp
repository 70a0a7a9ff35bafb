// Animated textures: an "ANIM1" sequence file becomes one GL texture whose picture is replaced
// by the frame of the current race tick.
#include "services/tex.h"
#include "services/img.h"
#include "services/mem.h"
#include "services/vf.h"
#include "common/globals.h"
#include "platform/vexa.h"
#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Plays a picture sequence through one GL texture. tex_anim_load parses the header, the index list
// and the frames, makes the texture and puts the record on anim_list; tex_anim_update then turns a
// race tick into a sequence entry and uploads when that entry's frame is not the one shown. Start
// and stop only alter the record, so a restart shows at the next update. Freeing an animation
// leaves its GL texture alone, and tex_anim_purge relies on the texture cache to tell which
// textures still exist.
enum : int32_t {
    ANIM_MAX_LENGTH = 65536, // sequence entries; more is a damaged header, not an animation
    ANIM_MAX_FRAMES = 1024,
};

struct anim_frame {
    int32_t width, height, depth;
    uint8_t* pixels; // mip chain, owned by the animation
};

struct anim_texture {
    uint32_t tid;
    int32_t length; // sequence entries, at least 1
    int32_t shown;  // frame uploaded to the texture
    int32_t period; // race ticks per sequence entry, at least 1
    int32_t loop;   // 0: holds the last entry
    int32_t start;  // tick of the last (re)start
    int32_t stopped;
    // While loading, this counts only the frames already read, so anim_free can release a
    // half-built record.
    int32_t frame_count;
    anim_frame* frames; // frame_count records behind the record
    int32_t* sequence;  // length frame indexes behind the frames
};

static grow_array anim_list = {nullptr, 0, 0, sizeof(anim_texture*)};

static anim_texture** anim_entries() { return static_cast<anim_texture**>(anim_list.data); }

static void anim_warn(const char* text) { con_print(text); }

// The pixels go first because the frame records pointing at them lie inside the block freed last.
// Taking the pointer off anim_list is the caller's job.
static void anim_free(anim_texture* a)
{
    for (int32_t f = 0; f < a->frame_count; f++) std::free(a->frames[f].pixels);
    std::free(a);
}

// Reads one frame; false (with the message) when the file stops short of it or it is unreadable.
static bool anim_read_frame(vf_stream* s, int32_t index, anim_frame* frame)
{
    char word[16];
    if (vf_scanf(s, "%15s", word) != 1) return false;
    char text[1024];
    if (std::strcmp(word, "Z7") == 0) {
        if (img_read_z67(word, s, &frame->pixels, &frame->width, &frame->height, 4)) {
            frame->depth = 4;
            return true;
        }
    } else if (std::strcmp(word, "PNG") == 0) {
        // A PNG frame names a separate file on the rest of its line. Only the ends are trimmed, so
        // a name with inner spaces survives.
        char line[1024];
        if (!vf_gets(s, line, sizeof line)) {
            anim_warn("EOF while reading .seq");
            return false;
        }
        char* begin = line;
        while (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n') begin++;
        size_t n = std::strlen(begin);
        while (n > 0 && (begin[n - 1] == ' ' || begin[n - 1] == '\t' || begin[n - 1] == '\r' || begin[n - 1] == '\n'))
            begin[--n] = 0;
        if (img_read_png(begin, &frame->pixels, &frame->width, &frame->height, &frame->depth)) return true;
        std::snprintf(text, sizeof text, "Can't read %.900s", begin);
        anim_warn(text);
        return false;
    }
    std::snprintf(text, sizeof text, "Error reading .seq frame %d", int(index));
    anim_warn(text);
    return false;
}

// Every frame must match frame 0 and have power-of-two sides: frames replace one another in
// place, level by level, in a texture made without scaling.
static bool anim_frames_agree(const anim_texture* a)
{
    const anim_frame& first = a->frames[0];
    for (int32_t f = 0; f < a->frame_count; f++) {
        const anim_frame& frame = a->frames[f];
        if (frame.width != first.width || frame.height != first.height) {
            anim_warn("Width/height mismatch reading .seq");
            return false;
        }
        if (frame.depth != first.depth) {
            anim_warn("Depth mismatch reading .seq");
            return false;
        }
    }
    // Frame 0 can stand for all of them here, since the loop has just shown that they share its
    // size.
    if (!tex_is_pow2(first.width) || !tex_is_pow2(first.height)) {
        anim_warn("Non power of 2 frame size reading .seq");
        return false;
    }
    return true;
}

uint32_t tex_anim_load(vf_stream* s, int32_t repeat_s, int32_t repeat_t)
{
    int32_t length = 0, frame_count = 0, period = 0, loop = 0;
    // A period of 0 would divide by zero in tex_anim_update, and a length of 0 would leave no
    // sequence[0] to show.
    if (vf_scanf(s, "%d %d %d %d", &length, &frame_count, &period, &loop) != 4 || length < 1 ||
        length > ANIM_MAX_LENGTH || frame_count < 1 || frame_count > ANIM_MAX_FRAMES || period < 1) {
        anim_warn("Bad header reading .seq");
        return 0;
    }
    // One block holds the record, the frames and the sequence. The frames contain pointers, so
    // they come before the 4-byte indexes, where an odd length cannot misalign them.
    size_t bytes = sizeof(anim_texture) + sizeof(anim_frame) * size_t(frame_count) + sizeof(int32_t) * size_t(length);
    anim_texture* a = static_cast<anim_texture*>(mem_alloc(bytes));
    std::memset(a, 0, bytes);
    a->length = length;
    a->period = period;
    a->loop = loop;
    a->frames = reinterpret_cast<anim_frame*>(a + 1);
    a->sequence = reinterpret_cast<int32_t*>(a->frames + frame_count);
    for (int32_t i = 0; i < length; i++) {
        if (vf_scanf(s, "%d ", &a->sequence[i]) != 1) {
            anim_free(a);
            return 0;
        }
        // Compared with the header's count because a->frame_count is still 0. tex_anim_update
        // later uses these indexes without a check.
        if (a->sequence[i] < 0 || a->sequence[i] >= frame_count) {
            char text[128];
            std::snprintf(text, sizeof text, "Bad frame index %d reading .seq", int(a->sequence[i]));
            anim_warn(text);
            anim_free(a);
            return 0;
        }
    }
    for (int32_t f = 0; f < frame_count; f++) {
        if (!anim_read_frame(s, f, &a->frames[f])) {
            anim_free(a);
            return 0;
        }
        a->frame_count = f + 1;
    }
    if (!anim_frames_agree(a)) {
        anim_free(a);
        return 0;
    }
    // The first entry need not be frame 0: the sequence 2 0 1 starts with frame 2.
    a->shown = a->sequence[0];
    const anim_frame& frame = a->frames[a->shown];
    a->tid = tex_create(frame.pixels, frame.width, frame.height, frame.depth, repeat_s, repeat_t);
    if (!a->tid) {
        anim_free(a);
        return 0;
    }
    uint32_t tid = a->tid;
    if (!vexa_array_push(&anim_list, &a)) anim_free(a); // the texture stays usable, it only does not animate
    return tid;
}

// Replaces every level of the texture that tex_create made with the frame's chain.
static void anim_upload(const anim_texture* a, const anim_frame& frame)
{
    GLenum format = frame.depth == 4 ? GL_RGBA : GL_RGB;
    glBindTexture(GL_TEXTURE_2D, a->tid);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* level = frame.pixels;
    // Walks the chain until both sides have shifted to 0, holding the shorter one at 1: 64 x 16
    // goes 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1. The sizes must equal those tex_create allocated,
    // as glTexSubImage2D cannot resize a level.
    for (int32_t k = 0; k < 31 && ((frame.width >> k) > 0 || (frame.height >> k) > 0); k++) {
        int32_t w = frame.width >> k > 0 ? frame.width >> k : 1;
        int32_t h = frame.height >> k > 0 ? frame.height >> k : 1;
        glTexSubImage2D(GL_TEXTURE_2D, k, 0, 0, w, h, format, GL_UNSIGNED_BYTE, level);
        level += int64_t(w) * h * frame.depth;
    }
}

void tex_anim_update(int32_t tick)
{
    if (tick < 0) return;
    anim_texture** entries = anim_entries();
    for (int32_t i = 0; i < anim_list.count; i++) {
        anim_texture* a = entries[i];
        if (a->stopped) continue;
        int64_t elapsed = int64_t(tick) - a->start;
        if (elapsed < 0) elapsed = 0;
        // With period 5, length 6 and start 100, tick 117 gives 17 / 5 = entry 3. Tick 137 gives
        // 7, which wraps to entry 1 when looping and otherwise holds at entry 5. A tick before the
        // start shows entry 0.
        int64_t k = elapsed / a->period;
        if (a->loop)
            k %= a->length;
        else if (k > a->length - 1)
            k = a->length - 1;
        int32_t f = a->sequence[k];
        if (f == a->shown) continue;
        anim_upload(a, a->frames[f]);
        a->shown = f;
    }
}

// Null for a texture without an animation, which lets start and stop ignore such names.
static anim_texture* anim_of(uint32_t tid)
{
    anim_texture** entries = anim_entries();
    for (int32_t i = 0; i < anim_list.count; i++)
        if (entries[i]->tid == tid) return entries[i];
    return nullptr;
}

void tex_anim_start(uint32_t tid, int32_t tick)
{
    if (anim_texture* a = anim_of(tid)) {
        a->stopped = 0;
        // Playback begins again at entry 0; a stopped animation does not resume where it was
        // frozen.
        a->start = tick;
    }
}

void tex_anim_stop(uint32_t tid)
{
    if (anim_texture* a = anim_of(tid)) a->stopped = 1;
}

void tex_anim_purge()
{
    anim_texture** entries = anim_entries();
    // Runs backwards so that closing the gap moves only entries already visited; going forwards
    // would skip the one that slides into place i.
    for (int32_t i = anim_list.count - 1; i >= 0; i--) {
        anim_texture* a = entries[i];
        if (tex_name_of(a->tid)) continue;
        if (debug_level != 0) {
            char text[128];
            std::snprintf(text, sizeof text, "deleting anim %d for tid %d", int(i), int(a->tid));
            con_print(text);
        }
        anim_free(a);
        std::memmove(entries + i, entries + i + 1, size_t(anim_list.count - i - 1) * sizeof(anim_texture*));
        anim_list.count--;
    }
}
