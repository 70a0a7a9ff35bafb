#include "editor/ed_objects.h"

// not built yet: the object tools; until they land a stroke of those tools picks and moves nothing.
void ed_object_press(int32_t) {}
void ed_object_drag(int32_t) {}
int32_t ed_object_key(int32_t, int32_t) { return 0; }
