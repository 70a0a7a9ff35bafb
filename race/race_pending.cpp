// Stand-ins for the frame history; see race_pending.h.
#include "race/race_pending.h"

#include "services/vf.h"

// not built yet: the remote riders' frame history.
const uint8_t* net_history_frame(int32_t, int32_t) { return nullptr; }
