// rmd160_: the RIPEMD-160 digest (game-data check, track hash, password proof).
#pragma once
#include <cstdint>

struct rmd160_ctx {
    uint32_t chain[5];  // chaining words
    uint8_t digest[20]; // filled by rmd160_final: the chaining words, each little-endian
    uint32_t count[2];  // message bytes so far, low word first
    uint8_t block[64];  // bytes waiting for a full block
    int32_t block_used; // bytes in block
};

void rmd160_init(rmd160_ctx* ctx);                                     // standard start words, nothing hashed
void rmd160_update(rmd160_ctx* ctx, const void* data, int32_t length); // appends length bytes (<= 0: nothing)
void rmd160_final(rmd160_ctx* ctx);                                    // pads and stores ctx->digest; no reset
void rmd160_compress(rmd160_ctx* ctx, const uint32_t words[16]);       // one block into the chaining words
int rmd160_hex_equal(const char* text, const uint8_t digest[20]);      // 1 when text's first 40 hex digits spell digest
