// The race server's datagrams through the client's handling. The input: one byte choosing the
// connection state to start in, then datagrams, each after its 16-bit little-endian length.
// Two remote riders are plain records in warm-up, so state records and gate crossings reach them.
#include <cstdlib>
#include <cstring>

#include "bike/bike.h"
#include "common/race_state.h"
#include "fuzz_support.h"
#include "race/net_client.h"
#include "race/net_history.h"
#include "services/mem.h"

static void check_invariants()
{
    if (net_client.slot < 0 || net_client.slot > RIDER_SLOTS) abort();
    if (net_client.start_position < 0 || net_client.start_position > RIDER_SLOTS) abort();
    if (net_client.highest_rider_info < 0 || net_client.highest_rider_info > RIDER_SLOTS) abort();
    int32_t held = 0;
    uint32_t last = 0;
    for (const reliable_msg* m = net_client.held_list; m; m = m->next, held++) {
        if (m->sequence - net_client.next_expected_sequence >= 256u) abort();
        if (held && m->sequence <= last) abort();
        if (m->length < 1 || m->length > 1023) abort();
        last = m->sequence;
    }
    for (const frame_history& h : frame_histories)
        if (h.newest < 0 || h.newest >= FRAME_HISTORY) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // States that lead to the race reset (5 and 7 take the start datagram) need a world; not here.
    static const int32_t states[] = {0, 3, 9, 11, 14, 15};
    static bike riders[2];
    fuzz_folder(); // the log goes to the scratch folder
    net_reset();
    net_history_clear();
    memset(net_slots, 0, sizeof net_slots);
    for (bike& b : riders) {
        std::free(b.gate_ticks.data);
        memset(&b, 0, sizeof b);
        mem_array_create(&b.gate_ticks, sizeof(int32_t));
    }
    bike_slots[3] = &riders[0];
    bike_slots[63] = &riders[1];
    rider_kinds[3] = rider_kinds[63] = RIDER_FRAMES;
    if (size < 1) return 0;
    net_client.net_state = states[data[0] % 6];
    net_client.slot = data[0] >= 128 ? 2 : RIDER_SLOTS;
    net_client.instance = 7;
    size_t at = 1;
    while (at + 2 <= size) {
        size_t n = (size_t)(data[at] | data[at + 1] << 8);
        at += 2;
        if (n > size - at) n = size - at;
        if (n > 1023) n = 1023;
        uint8_t d[1023];
        memcpy(d, data + at, n);
        at += n;
        net_handle_datagram(d, (int32_t)n);
        check_invariants();
    }
    net_reset();
    bike_slots[3] = bike_slots[63] = nullptr;
    return 0;
}
