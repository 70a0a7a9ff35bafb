// .shp collision shapes. Shapes are cached for the whole run, so every input gets a name of its own.
#include <string>

#include "fuzz_support.h"
#include "services/shp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int serial = 0;
    const std::string name = "shape" + std::to_string(serial++) + ".shp";
    const std::string path = fuzz_write(name.c_str(), data, size);
    shp_load(path.c_str());
    return 0;
}
