// .zm models: malformed meshes end the model; nothing reads outside its arrays.
#include "fuzz_support.h"
#include "services/mdl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_write("model.zm", data, size);
    if (model* m = mdl_read_zm(path.c_str())) mdl_free_meshes(m);
    return 0;
}
