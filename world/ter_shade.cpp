// Terrain vertex shading.
#include "world/ter_shade.h"

void ter_shade_vertex(const terrain* t, int32_t x, int32_t z, uint8_t out[3])
{
    // not built yet: lighting from the sun, the ambient light and the shadow map; until then every
    // vertex gets full light
    (void)t;
    (void)x;
    (void)z;
    out[0] = out[1] = out[2] = 128;
}
