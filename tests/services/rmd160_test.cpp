/*
 * Checks the RIPEMD-160 code in three ways: against fixed digests, against itself when the input
 * arrives in pieces, and against the openssl command on generated data. Each digest follows the
 * same order: init, any number of updates, final, then the 20 bytes in the context are read. The
 * comparison of a digest with its hex text is tested last.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "services/rmd160.h"
#include <fcntl.h>
#include "test_scratch.h"

static std::string hex(const uint8_t d[20])
{
    // 40 digits and a terminator. Each snprintf writes two digits and a zero that the next one
    // overwrites; the last zero lands in out[40].
    char out[41];
    for (int i = 0; i < 20; i++) snprintf(out + 2 * i, 3, "%02x", d[i]);
    return out;
}

static std::string digest_of(const std::string& message)
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, message.data(), (int32_t)message.size());
    rmd160_final(&ctx);
    return hex(ctx.digest);
}

TEST(Rmd160, PublishedVectors)
{
    struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
        {std::string(1000000, 'a'), "52783243c1697bdbe16d37f97f68f08325dc1528"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(digest_of(c.message), c.digest) << "message of " << c.message.size() << " bytes";
}

TEST(Rmd160, PiecesGiveTheSameDigest)
{
    std::string message;
    for (int i = 0; i < 1000; i++) message += (char)(i * 7 + 3);
    const std::string whole = digest_of(message);
    // Sizes on both sides of the 64-byte block make the carried-over bytes stop short of, meet and
    // cross a block end.
    for (int piece : {1, 3, 55, 56, 63, 64, 65, 200}) {
        rmd160_ctx ctx;
        rmd160_init(&ctx);
        for (size_t at = 0; at < message.size(); at += piece) {
            // The last piece may be shorter: with pieces of 55, 18 of them cover 990 bytes and 10
            // remain.
            int32_t n = (int32_t)std::min<size_t>(piece, message.size() - at);
            rmd160_update(&ctx, message.data() + at, n);
            // An update of zero bytes between pieces must leave the digest unchanged.
            rmd160_update(&ctx, message.data(), 0);
        }
        rmd160_final(&ctx);
        EXPECT_EQ(hex(ctx.digest), whole) << "pieces of " << piece;
    }
}

TEST(Rmd160, MatchesOpensslOnAGeneratedFile)
{
    std::string made = test_scratch_file("rmd160_");
    const char* path = made.c_str();
    // Opened without O_CREAT, so test_scratch_file must already have created the file.
    int fd = open(path, O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    // 300007 is 4687 blocks of 64 and 39 bytes more, so the padding of a partial block is covered
    // too.
    std::vector<uint8_t> data(300007);
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = (uint8_t)(x >> 16);
    }
    FILE* f = fdopen(fd, "wb");
    ASSERT_TRUE(f);
    fwrite(data.data(), 1, data.size(), f);
    // Flushes the data before openssl reads the file, and closes fd as well.
    fclose(f);

    std::string out;
    // The second try loads the legacy provider, where OpenSSL 3 may keep this digest; naming one
    // provider stops the default from loading by itself, so both are named. With -r the digest
    // comes first on the line.
    for (const char* flags : {"", "-provider legacy -provider default "}) {
        std::string cmd = std::string("openssl dgst -ripemd160 ") + flags + "-r " + path + " 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_TRUE(p);
        char line[256] = {0};
        if (!fgets(line, sizeof line, p)) line[0] = 0;
        int rc = pclose(p);
        if (rc == 0 && strlen(line) >= 40) {
            out.assign(line, 40);
            break;
        }
    }
    // Removed ahead of the skip, so a skipped run leaves no file behind.
    remove(path);
    if (out.empty()) GTEST_SKIP() << "openssl has no ripemd160 here";

    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, data.data(), (int32_t)data.size());
    rmd160_final(&ctx);
    EXPECT_EQ(hex(ctx.digest), out);
}

TEST(Rmd160, HexEqual)
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, "abc", 3);
    rmd160_final(&ctx);
    // Letter case does not matter and text after the 40 digits is ignored, but one wrong digit at
    // either end gives 0.
    EXPECT_EQ(rmd160_hex_equal("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", ctx.digest), 1);
    EXPECT_EQ(rmd160_hex_equal("8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", ctx.digest), 1);
    EXPECT_EQ(rmd160_hex_equal("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc trailing", ctx.digest), 1);
    EXPECT_EQ(rmd160_hex_equal("8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", ctx.digest), 0);
    EXPECT_EQ(rmd160_hex_equal("9eb208f7e05d987a9b044a8e98c6b087f15a0bfc", ctx.digest), 0);
    EXPECT_EQ(rmd160_hex_equal("8eb208f7", ctx.digest), 0); // too short: stops at the end
    EXPECT_EQ(rmd160_hex_equal("8eb208f7e05d987a9b044a8e98c6b087f15a0bfx", ctx.digest), 0);
    EXPECT_EQ(rmd160_hex_equal(nullptr, ctx.digest), 0);
}
