// Replays inputs through a fuzz entry point without the fuzzer: the seed corpora and every found
// crash (regressions/) run in CI under the sanitizers, so a fixed crash stays fixed.
// Usage: replay [--ext=.suffix] (file | folder)... ; folders are read recursively, in name order.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    std::string ext;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--ext=", 6) == 0) {
            ext = argv[i] + 6;
            continue;
        }
        fs::path p(argv[i]);
        std::error_code ec;
        if (fs::is_directory(p, ec)) {
            std::vector<fs::path> found;
            for (const auto& e : fs::recursive_directory_iterator(p, ec))
                if (e.is_regular_file() && (ext.empty() || e.path().string().ends_with(ext))) found.push_back(e.path());
            std::sort(found.begin(), found.end());
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else if (fs::is_regular_file(p, ec)) {
            inputs.push_back(p);
        } else {
            fprintf(stderr, "replay: no input '%s'\n", argv[i]);
            return 1;
        }
    }
    if (inputs.empty()) {
        fprintf(stderr, "replay: no inputs\n");
        return 1;
    }
    for (const fs::path& p : inputs) {
        std::ifstream in(p, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
    printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
