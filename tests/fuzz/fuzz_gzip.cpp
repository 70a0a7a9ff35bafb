// gzip data inflated while read: whatever the bytes, reading ends, and never delivers more than
// the stream said it could.
#include <cstdlib>

#include "fuzz_support.h"
#include "services/vf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_write("data.gz", data, size);
    vf_stream s;
    // The plain name is missing, so the ".gz" beside it is opened and inflated.
    if (!vf_open_path(&s, path.substr(0, path.size() - 3).c_str(), "rb")) return 0;
    const int64_t bound = vf_bytes_left(&s);
    int64_t total = 0;
    uint8_t block[4096];
    for (;;) {
        int64_t got = vf_read(&s, block, sizeof block);
        if (got <= 0) break;
        total += got;
        if (total > bound) std::abort();
    }
    vf_end(&s);
    return 0;
}
