// Software mixer: voices in 32 gain buckets per side, gain tables, zero-crossing gain changes,
// fixed-point resampling, an audible budget and unsigned 8-bit output. Takes no lock itself.
#include "platform/vexa_audio_private.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

enum : int32_t { // mixer_voice::flags
    MIX_LOOP = 1,
    MIX_PLAYING = 2, // linked into the buckets
    MIX_PAN = 4,     // stereo output: the right node is linked too
    MIX_STARTED = 8, // rewind after the next zero crossing
    MIX_STOP = 16,   // stop asked for: fade and unlink in the next fragment
    MIX_ENDED = 32,  // a non-looping voice ran off its block in this fragment
};

struct mixer_voice;
struct mixer_node {
    mixer_voice* voice;
    mixer_node* next;
    mixer_node* prev;
    int32_t position;  // next sample, as an offset into the block
    uint32_t fraction; // sub-sample part in units of 2^-32
    uint8_t gain;      // target, 0..31; also the index of its bucket
    uint8_t old_gain;  // gain it was last mixed with
};

struct mixer_voice {
    mixer_node left;
    mixer_node right;
    int32_t base_rate; // output rate when the voice was made
    int32_t rate;      // playback rate
    int32_t volume;
    int32_t pan;
    int32_t flags;
    sample_block* block;
};

static mixer_voice* voice_of(vexa_sound* s) { return reinterpret_cast<mixer_voice*>(s); }

// [side][gain]; program-wide, as the mixer serves one driver at a time.
static mixer_node* buckets[2][32];
static int8_t gain_table[31][256];
static bool gain_table_built = false;

static void build_gain_table()
{
    for (int32_t g = 1; g <= 31; ++g) {
        int8_t* row = gain_table[g - 1];
        row[128] = 0;
        for (int32_t k = 1; k <= 127; ++k) {
            row[128 + k] = (int8_t)((k - 1) * g / 32);
            row[128 - k] = (int8_t)-row[128 + k];
        }
        row[0] = (int8_t) - (127 * g / 32);
    }
    gain_table_built = true;
}

const int8_t* vexa_mixer_gain_row(int32_t gain)
{
    if (gain < 1 || gain > 31) return nullptr;
    if (!gain_table_built) build_gain_table();
    return gain_table[gain - 1];
}

// ---- sample blocks ----

sample_block* vexa_block_create(int32_t length)
{
    if (length < 0 || length > INT32_MAX - 3) return nullptr;
    sample_block* b = (sample_block*)malloc(sizeof(sample_block));
    if (!b) return nullptr;
    b->samples = (uint8_t*)malloc((size_t)length + 3);
    if (!b->samples) {
        free(b);
        return nullptr;
    }
    memset(b->samples, 128, (size_t)length + 3);
    b->references = 1;
    b->length = length;
    return b;
}

void vexa_block_release(sample_block* b)
{
    if (b && --b->references <= 0) {
        free(b->samples);
        free(b);
    }
}

int32_t vexa_block_write(sample_block* b, int32_t count, const uint8_t* data, int32_t offset)
{
    int32_t length = b->length;
    if (length <= 0 || count <= 0) return 0;
    int64_t at = offset;
    if (count > length) { // only the newest length bytes can be kept
        data += count - length;
        at += count - length;
        count = length;
    }
    int32_t start = (int32_t)(((at % length) + length) % length);
    int32_t first = std::min(count, length - start);
    memcpy(b->samples + start, data, (size_t)first);
    memcpy(b->samples, data + first, (size_t)(count - first));
    return (int32_t)(((int64_t)start + count) % length);
}

// ---- bucket lists ----

static void vexa_mixer_list_add(mixer_node** head, mixer_node* node)
{
    node->prev = nullptr;
    node->next = *head;
    if (*head) (*head)->prev = node;
    *head = node;
}

static void vexa_mixer_list_remove(mixer_node** head, mixer_node* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else if (*head == node)
        *head = node->next;
    if (node->next) node->next->prev = node->prev;
    node->next = node->prev = nullptr;
}

static void vexa_mixer_bucket_push(mixer_voice* v)
{
    vexa_mixer_list_add(&buckets[0][v->left.gain], &v->left);
    if (v->flags & MIX_PAN) vexa_mixer_list_add(&buckets[1][v->right.gain], &v->right);
}

static void vexa_mixer_bucket_unlink(mixer_voice* v)
{
    vexa_mixer_list_remove(&buckets[0][v->left.gain], &v->left);
    if (v->flags & MIX_PAN) vexa_mixer_list_remove(&buckets[1][v->right.gain], &v->right);
}

void vexa_mixer_unlink_all()
{
    for (int32_t g = 0; g < 32; ++g)
        while (mixer_node* node = buckets[0][g]) {
            mixer_voice* v = node->voice;
            vexa_mixer_bucket_unlink(v);
            v->flags &= ~(MIX_PLAYING | MIX_STARTED | MIX_STOP | MIX_ENDED);
        }
    for (int32_t g = 0; g < 32; ++g) buckets[1][g] = nullptr;
}

// ---- voices ----

static void init_node(mixer_node* node, mixer_voice* v)
{
    node->voice = v;
    node->next = node->prev = nullptr;
    node->old_gain = 0;
}

vexa_sound* vexa_mixer_create(mixer_state* state, int32_t count, const uint8_t* samples, int32_t rate)
{
    if (!state || state->rate <= 0 || count < 0 || rate < 0 || (count > 0 && !samples)) return nullptr;
    int64_t n = rate == 0 ? count : (int64_t)count * state->rate / rate;
    if (n > INT32_MAX - 3) return nullptr;
    if (!gain_table_built) {
        for (auto& side : buckets)
            for (mixer_node*& head : side) head = nullptr;
        build_gain_table();
    }
    sample_block* block = vexa_block_create((int32_t)n);
    mixer_voice* v = block ? new (std::nothrow) mixer_voice() : nullptr;
    if (!v) {
        vexa_block_release(block);
        return nullptr;
    }
    for (int64_t i = 0; i < n; ++i) block->samples[i] = samples[i * count / n];
    v->block = block;
    init_node(&v->left, v);
    init_node(&v->right, v);
    v->base_rate = state->rate;
    v->flags = state->stereo ? MIX_PAN : 0;
    vexa_sound* s = reinterpret_cast<vexa_sound*>(v);
    vexa_mixer_set_rate(s, state->rate);
    vexa_mixer_set_volume(s, 32767);
    vexa_mixer_set_pan(s, 0);
    vexa_mixer_set_loop(s, 0);
    return s;
}

vexa_sound* vexa_mixer_clone(vexa_sound* s)
{
    mixer_voice* from = voice_of(s);
    mixer_voice* v = new (std::nothrow) mixer_voice(*from);
    if (!v) return nullptr;
    v->flags &= ~(MIX_PLAYING | MIX_STARTED | MIX_STOP | MIX_ENDED);
    init_node(&v->left, v);
    init_node(&v->right, v);
    v->block->references++;
    return reinterpret_cast<vexa_sound*>(v);
}

void vexa_mixer_free(vexa_sound* s)
{
    mixer_voice* v = voice_of(s);
    if (v->flags & MIX_PLAYING) vexa_mixer_bucket_unlink(v);
    vexa_block_release(v->block);
    delete v;
}

int vexa_mixer_play(vexa_sound* s)
{
    mixer_voice* v = voice_of(s);
    if (v->block->length <= 0) // nothing to play, and nothing to divide by
        return 1;
    v->flags |= MIX_STARTED;
    v->flags &= ~(MIX_STOP | MIX_ENDED);
    if (!(v->flags & MIX_PLAYING)) {
        v->flags |= MIX_PLAYING;
        vexa_mixer_bucket_push(v);
    }
    return 1;
}

int vexa_mixer_stop(vexa_sound* s)
{
    voice_of(s)->flags |= MIX_STOP;
    return 1;
}

int vexa_mixer_set_rate(vexa_sound* s, int32_t hz)
{
    voice_of(s)->rate = std::max(hz, 0); // a negative step would walk out of the block
    return 1;
}

int vexa_mixer_set_volume(vexa_sound* s, int32_t volume)
{
    mixer_voice* v = voice_of(s);
    bool linked = v->flags & MIX_PLAYING;
    if (linked) vexa_mixer_bucket_unlink(v);
    v->volume = std::clamp(volume, 0, 32767);
    v->left.gain = (uint8_t)(((int64_t)(32767 - v->pan) * v->volume) >> 26);
    v->right.gain = (uint8_t)(((int64_t)(v->pan + 32768) * v->volume) >> 26);
    if (linked) vexa_mixer_bucket_push(v);
    return 1;
}

int vexa_mixer_set_pan(vexa_sound* s, int32_t pan)
{
    mixer_voice* v = voice_of(s);
    v->pan = !(v->flags & MIX_PAN) ? -32768 : std::clamp(pan, -32768, 32767);
    return vexa_mixer_set_volume(s, v->volume);
}

int vexa_mixer_set_loop(vexa_sound* s, int32_t flag)
{
    mixer_voice* v = voice_of(s);
    v->flags = flag ? v->flags | MIX_LOOP : v->flags & ~MIX_LOOP;
    return 1;
}

int32_t vexa_mixer_get_position(vexa_sound* s)
{
    mixer_voice* v = voice_of(s);
    return (v->flags & MIX_PLAYING) && !(v->flags & MIX_STARTED) ? v->left.position : 0;
}

int vexa_mixer_write(vexa_sound* s, int32_t count, const uint8_t* data, int32_t offset)
{
    if (count > 0 && !data) return 0;
    mixer_voice* v = voice_of(s);
    if (count > 0 && v->block->length > 0) vexa_block_write(v->block, count, data, offset);
    return 1;
}

void vexa_mixer_gains(vexa_sound* s, int32_t* left, int32_t* right)
{
    mixer_voice* v = voice_of(s);
    *left = v->left.gain;
    *right = v->right.gain;
}

// ---- mixing ----

// Mixes (or, inaudible, only advances) one node over a fragment of f samples.
static void vexa_mixer_mix_node(mixer_node* node, int32_t* acc, int32_t f, bool audible)
{
    mixer_voice* v = node->voice;
    int32_t length = v->block->length;
    if (length <= 0) return;
    const uint8_t* samples = v->block->samples;
    int32_t target = audible && !(v->flags & MIX_STOP) ? node->gain : 0;
    int32_t old = node->old_gain;
    int64_t rate = v->rate, base = v->base_rate;
    int64_t step = rate / base;
    uint32_t fraction_step = (uint32_t)((uint64_t)(rate % base) * (0x80000000u / (uint64_t)base) * 2);
    unsigned __int128 full_step = ((unsigned __int128)step << 32) + fraction_step;
    int64_t pos = node->position;
    uint32_t fraction = node->fraction;
    auto advance = [&] {
        pos += step;
        uint32_t next = fraction + fraction_step;
        if (next < fraction) pos++;
        fraction = next;
    };
    int32_t n = 0;

    // Keep the old gain until the waveform crosses the 128 level, so that the change does not click.
    if (old != 0 && (old != target || (v->flags & MIX_STARTED)) && pos < length) {
        const int8_t* row = gain_table[old - 1];
        uint8_t sign = samples[pos] & 0x80;
        while (n < f && pos < length && (samples[pos] & 0x80) == sign) {
            acc[n++] += row[samples[pos]];
            advance();
        }
    }
    node->old_gain = (uint8_t)target;
    if (v->flags & MIX_STARTED) {
        pos = 0;
        fraction = 0;
    }
    if (!(v->flags & MIX_STOP) && n < f) {
        if (target == 0) {
            pos += (int64_t)(f - n) * rate / base;
            fraction = 0;
            if (pos >= length) {
                if (v->flags & MIX_LOOP)
                    pos %= length;
                else {
                    v->flags |= MIX_ENDED;
                    pos = 0;
                }
            }
        } else {
            const int8_t* row = gain_table[target - 1];
            while (n < f) {
                if (pos >= length) {
                    if (v->flags & MIX_LOOP) {
                        pos = 0;
                    } else {
                        v->flags |= MIX_ENDED;
                        pos = 0;
                        fraction = 0;
                        break;
                    }
                }
                // Output samples that still read inside the block: the first k with
                // pos + k x step reaching the end, counted in units of 2^-32.
                int64_t fit = f - n;
                if (full_step != 0) {
                    unsigned __int128 room =
                        ((unsigned __int128)length << 32) - (((unsigned __int128)pos << 32) | fraction);
                    unsigned __int128 k = (room + full_step - 1) / full_step;
                    if (k < (unsigned __int128)fit) fit = (int64_t)k;
                }
                if (rate == base) {
                    for (int64_t k = 0; k < fit; ++k) acc[n + k] += row[samples[pos + k]];
                    pos += fit;
                } else {
                    for (int64_t k = 0; k < fit; ++k) {
                        acc[n + k] += row[samples[pos]];
                        advance();
                    }
                }
                n += (int32_t)fit;
            }
        }
    }
    if (pos >= length) {
        // A one-shot whose last sample fell on the fragment's end is over too, not rewound to play again.
        if (!(v->flags & MIX_LOOP)) v->flags |= MIX_ENDED;
        pos = 0;
    }
    node->position = (int32_t)pos;
    node->fraction = fraction;
}

// Many loud voices at once would overflow the output: the fragment is turned down as a whole, both
// sides alike, so that its largest sum stays within MIXER_CEILING. The gain drops at once (the
// fragment is mixed before it is heard, so nothing gets past) and recovers smoothly, by 1/e in a
// quarter of a second; a mix that fits is left exactly as mixed.
static void vexa_mixer_limit(mixer_state* state)
{
    const int32_t f = state->fragment;
    int32_t peak = 0;
    for (int32_t i = 0; i < f; ++i) peak = std::max(peak, std::abs(state->left[i]));
    if (state->right)
        for (int32_t i = 0; i < f; ++i) peak = std::max(peak, std::abs(state->right[i]));
    const int64_t unity = MIXER_UNITY;
    const int64_t old = std::clamp<int64_t>(state->limit_gain, 1, unity);
    const int64_t quarter = std::max<int64_t>(state->rate / 4, f);
    const int64_t released = old + ((unity - old) * f + quarter - 1) / quarter;
    const int64_t allowed = peak > MIXER_CEILING ? int64_t(MIXER_CEILING) * unity / peak : unity;
    const int64_t gain = std::min(released, allowed);
    state->limit_gain = (int32_t)gain;
    if (gain == unity && old == unity) return;
    // Rising: a ramp from the old gain, every step at most the allowed one; falling: at once.
    const int64_t from = gain > old ? old : gain;
    for (int32_t side = 0; side < (state->right ? 2 : 1); ++side) {
        int32_t* acc = side ? state->right : state->left;
        for (int32_t i = 0; i < f; ++i) {
            const int64_t g = from + (gain - from) * (i + 1) / f;
            acc[i] = (int32_t)(acc[i] * g / unity);
        }
    }
}

void vexa_mixer_mix(mixer_state* state)
{
    int32_t f = state->fragment;
    if (f <= 0) return;
    memset(state->left, 0, (size_t)f * sizeof(int32_t));
    if (state->right) memset(state->right, 0, (size_t)f * sizeof(int32_t));

    // Loudest first; a voice side beyond the budget keeps its place silently.
    int32_t budget = state->audible_limit;
    for (int32_t g = 31; g >= 0; --g) {
        mixer_node* l = buckets[0][g];
        mixer_node* r = state->right ? buckets[1][g] : nullptr;
        while (l || r) {
            if (l) {
                mixer_node* next = l->next;
                bool audible = budget >= 1 && g >= 1;
                budget -= audible;
                vexa_mixer_mix_node(l, state->left, f, audible);
                l = next;
            }
            if (r) {
                mixer_node* next = r->next;
                bool audible = budget >= 1 && g >= 1;
                budget -= audible;
                vexa_mixer_mix_node(r, state->right, f, audible);
                r = next;
            }
        }
    }

    for (int32_t g = 0; g < 32; ++g) {
        for (mixer_node* node = buckets[0][g]; node;) {
            mixer_node* next = node->next;
            mixer_voice* v = node->voice;
            v->flags &= ~MIX_STARTED;
            v->right.position = v->left.position;
            v->right.fraction = v->left.fraction;
            if (v->flags & (MIX_STOP | MIX_ENDED)) {
                vexa_mixer_bucket_unlink(v);
                v->flags &= ~(MIX_STOP | MIX_ENDED | MIX_PLAYING);
                // An unlinked voice is silent: a later restart has no old sound to fade out.
                v->left.old_gain = v->right.old_gain = 0;
            }
            node = next;
        }
    }

    vexa_mixer_limit(state);
    if (state->sixteen_bit) {
        int16_t* out = (int16_t*)state->output;
        for (int32_t i = 0; i < f; ++i) {
            out[state->right ? 2 * i : i] = (int16_t)std::clamp(state->left[i] * 256, -32512, 32512);
            if (state->right) out[2 * i + 1] = (int16_t)std::clamp(state->right[i] * 256, -32512, 32512);
        }
        return;
    }
    auto to_byte = [](int32_t a) -> uint8_t { return a <= -128 ? 0 : a >= 127 ? 255 : (uint8_t)(a + 128); };
    uint8_t* out = state->output;
    if (state->right) {
        for (int32_t i = 0; i < f; ++i) {
            out[2 * i] = to_byte(state->left[i]);
            out[2 * i + 1] = to_byte(state->right[i]);
        }
    } else {
        for (int32_t i = 0; i < f; ++i) out[i] = to_byte(state->left[i]);
    }
}
