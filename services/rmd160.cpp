// RIPEMD-160 as published: two lines of five rounds of 16 steps.
#include "services/rmd160.h"

#include <cstring>

// Hashes a byte stream into 20 bytes, keeping all running state in the caller's context.
// rmd160_init comes first, rmd160_update may follow repeatedly with pieces of varying size, and
// rmd160_final pads the message and writes the digest. Bytes gather in ctx->block; each full 64
// are turned into words by compress_block and mixed into the chain by rmd160_compress. The final
// call alters the chain, so another message needs a fresh rmd160_init. rmd160_hex_equal checks a
// finished digest against hexadecimal text.
static inline uint32_t rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static inline uint32_t f(int round, uint32_t x, uint32_t y, uint32_t z)
{
    switch (round) {
    case 0:
        return x ^ y ^ z;
    case 1:
        return (x & y) | (~x & z);
    case 2:
        return (x | ~y) ^ z;
    case 3:
        return (x & z) | (y & ~z);
    default:
        return x ^ (y | ~z);
    }
}

// Indexed by step 0..79; each entry is the index of the message word that step adds, so it must
// stay within 0..15.
static const uint8_t word_left[80] = {0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                                      10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
                                      2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
                                      14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
static const uint8_t word_right[80] = {5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
                                       0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
                                       11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
                                       9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11};
// Entries must stay within 1..31, because rol with 0 would shift by 32, which is undefined.
static const uint8_t shift_left[80] = {11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                                       11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                                       14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                                       8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
static const uint8_t shift_right[80] = {8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                                        12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                                        12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                                        12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
// One constant per round, shared by its 16 steps.
static const uint32_t k_left[5] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xA953FD4Eu};
static const uint32_t k_right[5] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x7A6D76E9u, 0x00000000u};

void rmd160_init(rmd160_ctx* ctx)
{
    ctx->chain[0] = 0x67452301u;
    ctx->chain[1] = 0xEFCDAB89u;
    ctx->chain[2] = 0x98BADCFEu;
    ctx->chain[3] = 0x10325476u;
    ctx->chain[4] = 0xC3D2E1F0u;
    memset(ctx->digest, 0, sizeof ctx->digest);
    ctx->count[0] = ctx->count[1] = 0;
    // The block itself is not cleared: its bytes are written by update or by the padding before
    // they are compressed.
    ctx->block_used = 0;
}

void rmd160_compress(rmd160_ctx* ctx, const uint32_t x[16])
{
    uint32_t al = ctx->chain[0], bl = ctx->chain[1], cl = ctx->chain[2], dl = ctx->chain[3], el = ctx->chain[4];
    // Both lines start from the same chain values and meet again only after step 80.
    uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
    for (int j = 0; j < 80; j++) {
        int round = j / 16;
        // t is formed before the registers move along, since it needs the old values of al and el.
        uint32_t t = rol(al + f(round, bl, cl, dl) + x[word_left[j]] + k_left[round], shift_left[j]) + el;
        al = el;
        el = dl;
        dl = rol(cl, 10);
        cl = bl;
        bl = t;
        t = rol(ar + f(4 - round, br, cr, dr) + x[word_right[j]] + k_right[round], shift_right[j]) + er;
        ar = er;
        er = dr;
        dr = rol(cr, 10);
        cr = br;
        br = t;
    }
    // Each new chain word mixes the next old one with a register from each line. The new word 0
    // waits in t because the old one is still needed for word 4.
    uint32_t t = ctx->chain[1] + cl + dr;
    ctx->chain[1] = ctx->chain[2] + dl + er;
    ctx->chain[2] = ctx->chain[3] + el + ar;
    ctx->chain[3] = ctx->chain[4] + al + br;
    ctx->chain[4] = ctx->chain[0] + bl + cr;
    ctx->chain[0] = t;
}

static void compress_block(rmd160_ctx* ctx, const uint8_t* block)
{
    uint32_t words[16];
    // Words are little-endian: bytes 01 02 00 00 give 0x0201. The casts come before the shifts so
    // that a high top byte does not shift into the sign of an int.
    for (int i = 0; i < 16; i++)
        words[i] = (uint32_t)block[4 * i] | (uint32_t)block[4 * i + 1] << 8 | (uint32_t)block[4 * i + 2] << 16 |
            (uint32_t)block[4 * i + 3] << 24;
    rmd160_compress(ctx, words);
}

void rmd160_update(rmd160_ctx* ctx, const void* data, int32_t length)
{
    if (length <= 0) return;
    const uint8_t* p = (const uint8_t*)data;
    uint32_t low = ctx->count[0] + (uint32_t)length;
    // An unsigned sum smaller than its operand has wrapped, so a carry goes to the high half:
    // 0xFFFFFFF0 + 0x20 leaves 0x10.
    if (low < ctx->count[0]) ctx->count[1]++;
    ctx->count[0] = low;
    while (length > 0) {
        // block_used is below 64 here, so take is at least 1 and the loop advances. With 60 bytes
        // held and 10 arriving, 4 complete the block and 6 start the next.
        int32_t take = 64 - ctx->block_used;
        if (take > length) take = length;
        memcpy(ctx->block + ctx->block_used, p, (size_t)take);
        ctx->block_used += take;
        p += take;
        length -= take;
        if (ctx->block_used == 64) {
            compress_block(ctx, ctx->block);
            ctx->block_used = 0;
        }
    }
}

void rmd160_final(rmd160_ctx* ctx)
{
    // The length is in bits and is taken from the message bytes alone; the padding below does not
    // pass through rmd160_update and so is not counted.
    uint64_t bits = ((uint64_t)ctx->count[1] << 32 | ctx->count[0]) << 3;
    ctx->block[ctx->block_used++] = 0x80;
    // The last 8 bytes are reserved for the length. A tail of 55 bytes plus the 0x80 marker just
    // fits; a tail of 56 needs an extra block.
    if (ctx->block_used > 56) {
        memset(ctx->block + ctx->block_used, 0, (size_t)(64 - ctx->block_used));
        compress_block(ctx, ctx->block);
        ctx->block_used = 0;
    }
    memset(ctx->block + ctx->block_used, 0, (size_t)(56 - ctx->block_used));
    // The length goes in low byte first: a 3-byte message has 24 bits, so byte 56 is 0x18 and the
    // other seven are 0.
    for (int i = 0; i < 8; i++) ctx->block[56 + i] = (uint8_t)(bits >> (8 * i));
    compress_block(ctx, ctx->block);
    ctx->block_used = 0;
    for (int i = 0; i < 5; i++)
        for (int b = 0; b < 4; b++) ctx->digest[4 * i + b] = (uint8_t)(ctx->chain[i] >> (8 * b));
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Returns 1 when the first 40 characters spell the digest, in upper or lower case; whatever
// follows them is not looked at. Null text gives 0.
int rmd160_hex_equal(const char* text, const uint8_t digest[20])
{
    if (!text) return 0;
    for (int i = 0; i < 20; i++) {
        // A short text ends at its terminator, which is no hex digit.
        int hi = hex_digit(text[2 * i]);
        if (hi < 0) return 0;
        // Read only once the first digit of the pair has proved valid, so the scan does not step
        // past the terminator.
        int lo = hex_digit(text[2 * i + 1]);
        // The first digit is the high half: "9c" gives 9 * 16 + 12 = 156.
        if (lo < 0 || (uint8_t)(hi << 4 | lo) != digest[i]) return 0;
    }
    return 1;
}
