// The race server's datagrams byte for byte, the password proof and the client-info text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "race/net_protocol.h"

namespace {

// Writes each byte as two lower-case digits, high nibble first, with single spaces between bytes.
// Zero bytes give an empty string.
std::string hex(const uint8_t* p, int32_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int32_t i = 0; i < n; i++) {
        // The space goes before every byte but the first, so there is no trailing space to upset
        // the comparison with the expected text.
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// One row of the table: the packed bytes are produced while the table is being initialised, and
// expected is the form hex() gives them.
struct golden {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* expected;
};

// Runs a packer on a scratch buffer and keeps only as many bytes as it reports, so a wrong return
// value shows up as a wrong datagram. The packer must not write or report more than 1024 bytes.
// The parameter is a plain function pointer, so only lambdas without captures can be passed.
std::vector<uint8_t> made(int32_t (*f)(uint8_t*))
{
    uint8_t buffer[1024];
    int32_t n = f(buffer);
    return std::vector<uint8_t>(buffer, buffer + n);
}

} // namespace

// Each row pins a kind byte followed by 32-bit words, low byte first: 0x01020304 must appear as 04
// 03 02 01. Changing the order or width of a field breaks the row for that datagram.
TEST(NetProtocol, ClientDatagramsByteForByte)
{
    // Static, so that the captureless lambda of the bike state row can use it. The 39 values all
    // differ, so a lost, repeated or swapped byte is visible; the last one, 39, ends the datagram
    // as 27.
    static const uint8_t frame[39] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                      21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    const golden rows[] = {
        {"hello", made([](uint8_t* o) { return net_pack_hello(o, 0); }), "00 00 00 00 00 00 00 00 00 0b 00 00 00"},
        {"hello with password", made([](uint8_t* o) { return net_pack_hello(o, 1); }),
         "00 01 00 00 00 00 00 00 00 0b 00 00 00"},
        {"track ack", made([](uint8_t* o) { return net_pack_word(o, NET_TRACK_ACK, 5, 0x01020304, 0x11223344); }),
         "05 05 00 00 00 04 03 02 01 44 33 22 11"},
        {"rider ack", made([](uint8_t* o) { return net_pack_rider_ack(o, 5, 0x01020304, 9, 160); }),
         "07 05 00 00 00 04 03 02 01 09 00 00 00 a0 00 00 00"},
        {"ready", made([](uint8_t* o) { return net_pack_word(o, NET_READY, 159, 7, 2); }),
         "09 9f 00 00 00 07 00 00 00 02 00 00 00"},
        {"restart request", made([](uint8_t* o) { return net_pack_word(o, NET_RESTART_REQUEST, 3, 7, 1); }),
         "0d 03 00 00 00 07 00 00 00 01 00 00 00"},
        {"restart", made([](uint8_t* o) { return net_pack_word(o, NET_RESTART, 3, 7, 0x100); }),
         "0e 03 00 00 00 07 00 00 00 00 01 00 00"},
        {"disconnect", made([](uint8_t* o) { return net_pack_disconnect(o, 160, 0xfffffffe); }),
         "0f a0 00 00 00 fe ff ff ff"},
        {"acknowledgment", made([](uint8_t* o) { return net_pack_word(o, NET_ACK, 1, 2, 3); }),
         "12 01 00 00 00 02 00 00 00 03 00 00 00"},
        {"bike state", made([](uint8_t* o) { return net_pack_bike_state(o, 2, 0x0a0b0c0d, 4, 0x12345, 96, frame); }),
         "0b 02 00 00 00 0d 0c 0b 0a 04 00 00 00 45 23 01 00 60 00 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d "
         "0e 0f 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f 20 21 22 23 24 25 26 27"},
        {"chat", made([](uint8_t* o) { return net_pack_reliable(o, 484, 1, 2, 3, NET_SUB_TEXT, "hi", 2); }),
         "11 01 00 00 00 02 00 00 00 03 00 00 00 13 68 69"},
        {"gate crossing", made([](uint8_t* o) {
             // Three words fill the 12 bytes exactly; 4000 is 0x0fa0 and comes out as a0 0f 00 00.
             // They follow the sub-kind byte 15 in the datagram.
             uint8_t data[12];
             net_pack_gate_data(data, 6, 2, 4000);
             return net_pack_reliable(o, 484, 1, 2, 0, NET_SUB_GATES, data, 12);
         }),
         "11 01 00 00 00 02 00 00 00 00 00 00 00 15 06 00 00 00 02 00 00 00 a0 0f 00 00"},
        {"client info", made([](uint8_t* o) {
             // The text closes the datagram without its terminating zero: the last byte expected
             // is 6c, the final letter.
             static const uint8_t zero[4] = {};
             return net_pack_client_info(o, 1024, 4, 9, zero, "m\n7\nAl");
         }),
         "03 04 00 00 00 09 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
         "00 00 00 00 00 00 6d 0a 37 0a 41 6c"},
    };
    for (const golden& g : rows) EXPECT_EQ(hex(g.bytes.data(), (int32_t)g.bytes.size()), g.expected) << g.name;
}

// The table gives the shortest length accepted for each kind, kind byte included; a kind with no
// entry, such as 0, 3 or 255, gives -1.
TEST(NetProtocol, ServerMinimumLengths)
{
    struct row {
        uint8_t kind;
        int32_t least;
    } rows[] = {{1, 1},  {2, 13}, {4, 37}, {6, 9},  {8, 9},  {10, 13}, {11, 17}, {13, 5},
                {14, 5}, {15, 1}, {16, 1}, {17, 6}, {18, 5}, {0, -1},  {3, -1},  {255, -1}};
    // The cast makes a failure print the kind as a number; a uint8_t would be streamed as a
    // character.
    for (const row& r : rows) EXPECT_EQ(net_server_min_length(r.kind), r.least) << int(r.kind);
    // For kind 17 the sub-kind decides further: text needs no more than the 6 bytes demanded of
    // the kind itself, while gates need 14.
    EXPECT_EQ(net_reliable_min_length(NET_SUB_GATES), 14);
    EXPECT_EQ(net_reliable_min_length(NET_SUB_TEXT), 6);
}

// Two values share one word: the low six bits hold one, which must therefore stay below 64, and
// the bits above hold the other. The bytes c5 01 read as 197 + 256 = 453.
TEST(NetProtocol, StateRecordWord)
{
    const uint8_t word[4] = {0xc5, 0x01, 0, 0}; // 453 = 7 * 64 + 5
    const uint32_t w = net_get32(word);
    EXPECT_EQ(w, 453u);
    EXPECT_EQ(w & 63, 5u);
    EXPECT_EQ(w >> 6, 7u);
}

// The proof depends on the id as well as the password: the same password with two ids gives
// unrelated bytes. A null password gives four zeros.
TEST(NetProtocol, PasswordProofVectors)
{
    struct row {
        const char* password;
        uint32_t id;
        uint8_t proof[4];
    } rows[] = {
        {"secret", 0x01020304, {0x8a, 0x20, 0x8b, 0xf4}},
        {"secret", 7, {0x62, 0x27, 0x50, 0x44}},
        {nullptr, 7, {0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        // Filled with nines so that the null password row passes only if the zeros are really
        // written.
        uint8_t out[4] = {9, 9, 9, 9};
        net_password_proof(r.password, r.id, out);
        EXPECT_EQ(hex(out, 4), hex(r.proof, 4)) << (r.password ? r.password : "none") << " " << r.id;
    }
}

TEST(NetProtocol, ClientInfoLongFormUntilItNoLongerFits)
{
    // "m|g|b|w|h\n12\nAl" is 15 characters: 16 bytes with the zero.
    const std::string long_form = "m|g|b|w|h\n12\nAl";
    char out[64];
    // The size counts the terminating zero, so 16 is the smallest buffer that takes the long form.
    // With 15 the text falls back to the first field, number and name.
    net_format_client_info(out, 16, "m", "g", "b", "w", "h", "12", "Al");
    EXPECT_EQ(std::string(out), long_form);
    net_format_client_info(out, 15, "m", "g", "b", "w", "h", "12", "Al");
    EXPECT_EQ(std::string(out), "m\n12\nAl");
    // Null and empty fields come out alike, and their separators stay, so "h" keeps its place as
    // the fifth field.
    net_format_client_info(out, 64, "m", nullptr, "", nullptr, "h", "1", "");
    EXPECT_EQ(std::string(out), "m||||h\n1\n");
    // Even the short form is too long for 4 bytes, which leaves three characters and the zero.
    net_format_client_info(out, 4, "model", "g", "b", "w", "h", "12", "Al"); // cut, still terminated
    EXPECT_EQ(std::string(out), "mod");
}

// Lines are split at newlines and the first line at '|'. Absent parts read as empty strings, and
// whatever follows the third line is ignored.
TEST(NetProtocol, ClientInfoReadApart)
{
    struct row {
        std::string text;
        int32_t fields; // present name fields
        const char* fifth;
        const char* number;
        const char* name;
    } rows[] = {
        {"a|b|c|d|e\n123\nRider", 5, "e", "123", "Rider"},
        {"a|b|c\n12345\nX", 3, "", "123", "X"},          // wheels and helmet absent, number cut to 3
        {"a|b|c|d|e|f|g\n1\nN\nmore", 5, "e", "1", "N"}, // the fifth ends at a further '|'
        {"model\n7\nName", 1, "", "7", "Name"},          // the short form
        {"only", 1, "", "", ""},
        {"", 0, "", "", ""},
    };
    for (const row& r : rows) {
        net_info_fields f;
        net_read_client_info(r.text.data(), (int32_t)r.text.size(), &f);
        int32_t present = 0;
        // Each present entry is a 0 or 1 flag, so the sum counts the fields found.
        for (int32_t p : f.present) present += p;
        EXPECT_EQ(present, r.fields) << r.text;
        EXPECT_STREQ(f.field[4], r.fifth) << r.text;
        EXPECT_STREQ(f.number, r.number) << r.text;
        EXPECT_STREQ(f.name, r.name) << r.text;
    }
    // Long fields are cut to their buffers, never beyond.
    std::string huge(3000, 'x');
    // No '|' occurs, so all 3000 characters belong to field 0; number and name are oversized too,
    // which tests each limit in one call.
    huge += "\n" + std::string(100, '9') + "\n" + std::string(500, 'n');
    net_info_fields f;
    net_read_client_info(huge.data(), (int32_t)huge.size(), &f);
    EXPECT_EQ(strlen(f.field[0]), (size_t)NET_INFO_FIELD_BYTES - 1);
    EXPECT_STREQ(f.number, "999");
    EXPECT_EQ(strlen(f.name), sizeof f.name - 1);
}
