#include "editor/ed_objects.h"

// not built yet: the object tools' drag steps; a stroke of those tools moves nothing until then.
void ed_object_drag(int32_t) {}
