// The race server's datagrams, the client-info text and the password proof.
#include "race/net_protocol.h"

#include <cstdio>
#include <cstring>

#include "services/rmd160.h"

// Turns values into the client's datagrams and back, low byte first whatever the machine's own
// order. The packers build on one another: pack_head writes kind, slot and connection id,
// net_pack_word adds a word at offset 9, and the longer ones append behind that. Packers with a
// fixed-size array trust the caller's buffer, while those given out_size cut their payload to it.
// The length tables let the receiver reject a short datagram before it reads fixed offsets, and
// the client-info text has a writer and a matching reader here.
uint32_t net_get32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void net_put32(uint8_t* p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// The lengths follow from the offsets the receiver reads. Race info is 1 kind byte, four 4-byte
// words and a 20-byte hash, so 37; the track name behind it may be empty. A new server kind must
// be added here or net_handle_datagram drops it.
int32_t net_server_min_length(uint8_t kind)
{
    switch (kind) {
    case NET_SERVER_FULL:
    case NET_DISCONNECT:
    case NET_REASON:
        return 1;
    case NET_WELCOME:
    case NET_CLOCK:
        return 13;
    case NET_RACE_INFO:
        return 37;
    case NET_RIDER_INFO:
    case NET_START:
        return 9;
    case NET_STATE:
        return NET_STATE_RECORDS_AT;
    case NET_NOTHING:
    case NET_NEW_RACE:
    case NET_ACK:
        return 5;
    case NET_RELIABLE:
        return 6;
    default:
        return -1;
    }
}

// A gate message needs kind, sequence and subtype (6 bytes) plus the instance and the record count
// (8 bytes).
int32_t net_reliable_min_length(uint8_t sub) { return sub == NET_SUB_GATES ? 14 : 6; }

static int32_t pack_head(uint8_t* out, uint8_t kind, int32_t slot, uint32_t connection_id)
{
    out[0] = kind;
    net_put32(out + 1, (uint32_t)slot);
    net_put32(out + 5, connection_id);
    return 9;
}

int32_t net_pack_hello(uint8_t out[13], int32_t with_password)
{
    // No slot or connection id exists yet, so bytes 2 to 8 stay zero and pack_head is not used.
    memset(out, 0, 13);
    out[0] = NET_HELLO;
    out[1] = with_password ? 1 : 0;
    net_put32(out + 9, NET_CLIENT_BUILD);
    return 13;
}

int32_t net_pack_word(uint8_t out[13], uint8_t kind, int32_t slot, uint32_t connection_id, uint32_t word)
{
    pack_head(out, kind, slot, connection_id);
    net_put32(out + 9, word);
    return 13;
}

int32_t net_pack_rider_ack(uint8_t out[17], int32_t slot, uint32_t connection_id, uint32_t instance, int32_t highest)
{
    net_pack_word(out, NET_RIDER_ACK, slot, connection_id, instance);
    net_put32(out + 13, (uint32_t)highest);
    return 17;
}

int32_t net_pack_disconnect(uint8_t out[9], int32_t slot, uint32_t connection_id)
{
    return pack_head(out, NET_DISCONNECT, slot, connection_id);
}

int32_t net_pack_bike_state(uint8_t out[NET_BIKE_STATE_BYTES], int32_t slot, uint32_t connection_id, uint32_t instance,
                            int32_t last_server_tick, int32_t tick, const uint8_t frame[39])
{
    net_pack_word(out, NET_STATE, slot, connection_id, instance);
    net_put32(out + 13, (uint32_t)last_server_tick);
    net_put32(out + 17, (uint32_t)tick);
    memcpy(out + 21, frame, 39);
    return NET_BIKE_STATE_BYTES;
}

int32_t net_pack_reliable(uint8_t* out, int32_t out_size, int32_t slot, uint32_t connection_id, uint32_t sequence,
                          uint8_t subtype, const void* data, int32_t length)
{
    if (out_size < 14) return 0;
    net_pack_word(out, NET_RELIABLE, slot, connection_id, sequence);
    out[13] = subtype;
    if (length < 0 || !data) length = 0;
    // The cut is silent except for the returned length: with out_size 100 and 200 bytes of data,
    // 86 are copied and 100 is returned.
    if (length > out_size - 14) length = out_size - 14;
    if (length > 0) memcpy(out + 14, data, (size_t)length);
    return 14 + length;
}

int32_t net_pack_client_info(uint8_t* out, int32_t out_size, int32_t slot, uint32_t connection_id,
                             const uint8_t proof[4], const char* text)
{
    if (out_size < NET_INFO_AT) return 0;
    // Clears the whole fixed part, since the gap between the proof (bytes 9 to 12) and the text at
    // 41 is not written otherwise.
    memset(out, 0, NET_INFO_AT);
    pack_head(out, NET_CLIENT_INFO, slot, connection_id);
    memcpy(out + 9, proof, 4);
    size_t n = text ? strnlen(text, NET_INFO_ROOM - 1) : 0;
    if (n > (size_t)(out_size - NET_INFO_AT)) n = (size_t)(out_size - NET_INFO_AT);
    if (n) memcpy(out + NET_INFO_AT, text, n);
    // The text goes out without a terminating zero; the datagram's length marks its end.
    return NET_INFO_AT + (int32_t)n;
}

void net_pack_gate_data(uint8_t out[12], uint32_t instance, int32_t gate_index, int32_t tick)
{
    net_put32(out, instance);
    net_put32(out + 4, (uint32_t)gate_index);
    net_put32(out + 8, (uint32_t)tick);
}

void net_password_proof(const char* password, uint32_t connection_id, uint8_t out[4])
{
    memset(out, 0, 4);
    if (!password) return;
    uint8_t id[4];
    net_put32(id, connection_id);
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, password, (int32_t)strlen(password));
    // The connection id is hashed behind the password, so the same password gives a different
    // proof on another connection. It must be the same four little-endian bytes on both sides.
    rmd160_update(&ctx, id, 4);
    rmd160_final(&ctx);
    for (int i = 0; i < 4; i++) out[i] = ctx.digest[3 - i];
    memset(&ctx, 0, sizeof ctx); // nothing of the password stays on the stack
}

void net_format_client_info(char* out, int32_t size, const char* model, const char* gear, const char* bike,
                            const char* wheels, const char* helmet, const char* number, const char* name)
{
    if (size < 1) return;
    const char* part[7] = {model, gear, bike, wheels, helmet, number, name};
    size_t need = 7; // six separators and the zero
    // The reference replaces a null in the array itself, so the prints below get an empty string
    // too.
    for (const char*& p : part) {
        if (!p) p = "";
        need += strlen(p);
    }
    // Decided before printing, because cutting the long form would lose the number and name at its
    // end. The short form has no bars, so a reader finds just the model present and leaves the
    // skins alone.
    if (need <= (size_t)size)
        snprintf(out, (size_t)size, "%s|%s|%s|%s|%s\n%s\n%s", part[0], part[1], part[2], part[3], part[4], part[5],
                 part[6]);
    else
        snprintf(out, (size_t)size, "%s\n%s\n%s", part[0], part[5], part[6]);
}

// Copies [from, to) into a buffer of size bytes, cut, zero-terminated.
static void copy_cut(char* buffer, size_t size, const char* from, const char* to)
{
    size_t n = (size_t)(to - from);
    if (n > size - 1) n = size - 1;
    memcpy(buffer, from, n);
    buffer[n] = 0;
}

void net_read_client_info(const char* text, int32_t length, net_info_fields* out)
{
    memset(out, 0, sizeof *out);
    if (!text || length <= 0) return;
    const char* end = text + length;
    // A zero byte inside the datagram ends the text, as it would any C string.
    if (const void* z = memchr(text, 0, (size_t)length)) end = (const char*)z;
    // The text need not end in a zero, so the searches are bounded by end, not done with strchr.
    const char* line_end = (const char*)memchr(text, '\n', (size_t)(end - text));
    const char* names_end = line_end ? line_end : end;
    const char* at = text;
    // Allowing at == names_end makes a trailing bar yield an empty field that still counts as
    // present: "a|" sets present[0] and present[1], the second with empty text.
    for (int32_t f = 0; f < 5 && at <= names_end; f++) {
        const char* bar = (const char*)memchr(at, '|', (size_t)(names_end - at));
        const char* stop = bar ? bar : names_end;
        out->present[f] = 1;
        copy_cut(out->field[f], NET_INFO_FIELD_BYTES, at, stop);
        if (!bar) break;
        at = bar + 1;
    }
    // A missing line ends the reading and leaves the later flags at 0, which tells the caller to
    // keep what it had.
    if (!line_end) return;
    at = line_end + 1;
    const char* number_end = (const char*)memchr(at, '\n', (size_t)(end - at));
    out->has_number = 1;
    copy_cut(out->number, sizeof out->number, at, number_end ? number_end : end);
    if (!number_end) return;
    at = number_end + 1;
    const char* name_end = (const char*)memchr(at, '\n', (size_t)(end - at));
    out->has_name = 1;
    copy_cut(out->name, sizeof out->name, at, name_end ? name_end : end);
}
