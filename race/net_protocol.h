// net_: the race server's datagrams byte by byte (little-endian, kind byte first), the client-info
// text and the password proof. Pure functions: nothing here sends or keeps state.
#pragma once
#include <cstddef>
#include <cstdint>

enum : int32_t {
    NET_DEFAULT_PORT = 19800,
    NET_PROTOCOL_VERSION = 5, // the welcome's version this client speaks
    NET_CLIENT_BUILD = 11,    // the hello's build number
    NET_DATAGRAM_MAX = 1023,  // bytes of a received datagram
    NET_STATE_RECORD = 47,    // bytes of one state-packet record
    NET_STATE_RECORDS_AT = 17,
    NET_INFO_AT = 41,          // the client-info text's offset in kind 3
    NET_INFO_ROOM = 982,       // room for that text (981 characters)
    NET_RELIABLE_INFO = 465,   // room for a changed client info (464 characters)
    NET_CHAT_MAX = 466,        // chat bytes in a reliable message
    NET_BIKE_STATE_BYTES = 60, // the bike-state datagram
    NET_GATE_RECORD = 12,      // one record of a server gate-crossing message
};

// Datagram kinds. The client's handshake kinds equal the connection states they are sent in.
enum : uint8_t {
    NET_HELLO = 0,
    NET_SERVER_FULL = 1,
    NET_WELCOME = 2,
    NET_CLIENT_INFO = 3,
    NET_RACE_INFO = 4,
    NET_TRACK_ACK = 5,
    NET_RIDER_INFO = 6,
    NET_RIDER_ACK = 7,
    NET_START = 8,
    NET_READY = 9,
    NET_CLOCK = 10,
    NET_STATE = 11, // the client's bike state and the server's state packet
    NET_NOTHING = 13,
    NET_RESTART_REQUEST = 13,
    NET_NEW_RACE = 14, // from the server; from the client: the restart
    NET_RESTART = 14,
    NET_DISCONNECT = 15, // from the client; from the server: disconnected
    NET_REASON = 16,
    NET_RELIABLE = 17,
    NET_ACK = 18,
};

// Subtypes of the reliable messages.
enum : uint8_t {
    NET_SUB_CLIENT_INFO = 3,
    NET_SUB_TEXT = 19, // chat line out, console line in
    NET_SUB_GATES = 21,
    NET_SUB_SETTING = 24,
};

uint32_t net_get32(const uint8_t* p);         // little-endian word at p
void net_put32(uint8_t* p, uint32_t v);       // writes v little-endian at p
int32_t net_server_min_length(uint8_t kind);  // fixed bytes of a server datagram kind; -1 = not one it sends
int32_t net_reliable_min_length(uint8_t sub); // fixed bytes of a server reliable message of subtype sub

// The client's datagrams into out; each returns its length.
int32_t net_pack_hello(uint8_t out[13], int32_t with_password);
// Kinds 5, 9, 13, 14 and 18: slot, connection id and one more word.
int32_t net_pack_word(uint8_t out[13], uint8_t kind, int32_t slot, uint32_t connection_id, uint32_t word);
int32_t net_pack_rider_ack(uint8_t out[17], int32_t slot, uint32_t connection_id, uint32_t instance, int32_t highest);
int32_t net_pack_disconnect(uint8_t out[9], int32_t slot, uint32_t connection_id);
int32_t net_pack_bike_state(uint8_t out[NET_BIKE_STATE_BYTES], int32_t slot, uint32_t connection_id, uint32_t instance,
                            int32_t last_server_tick, int32_t tick, const uint8_t frame[39]);
// Kind 17: 14 + length bytes (length cut to what out_size leaves).
int32_t net_pack_reliable(uint8_t* out, int32_t out_size, int32_t slot, uint32_t connection_id, uint32_t sequence,
                          uint8_t subtype, const void* data, int32_t length);
// Kind 3: 41 + the text's length (text cut to 981 characters and to out_size).
int32_t net_pack_client_info(uint8_t* out, int32_t out_size, int32_t slot, uint32_t connection_id,
                             const uint8_t proof[4], const char* text);
// The 26-byte data of a gate-crossing message (subtype 21) of this client.
void net_pack_gate_data(uint8_t out[12], uint32_t instance, int32_t gate_index, int32_t tick);

// The proof bytes of a password for a connection: digest bytes 3, 2, 1, 0 of RIPEMD-160 over the
// password and the id (little-endian); all zero without a password.
void net_password_proof(const char* password, uint32_t connection_id, uint8_t out[4]);

// The client-info text from its seven parts: the long form when it and its zero fit in size,
// else the short form (model, number, name), cut to fit. Writes nothing when size < 1.
void net_format_client_info(char* out, int32_t size, const char* model, const char* gear, const char* bike,
                            const char* wheels, const char* helmet, const char* number, const char* name);

// A client-info text read apart; every text cut to its buffer.
enum : int32_t { NET_INFO_FIELD_BYTES = 128 };
struct net_info_fields {
    int32_t present[5];                  // model, riding gear, bike, wheels, helmet
    char field[5][NET_INFO_FIELD_BYTES]; // empty when absent
    char number[4];                      // first 3 characters of the number line
    char name[64];                       // the name line
    int32_t has_number, has_name;        // the lines were there
};
void net_read_client_info(const char* text, int32_t length, net_info_fields* out);
