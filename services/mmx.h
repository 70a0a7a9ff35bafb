// mmx_: the three inner loops of the Software ground-texture composition, one horizontal run of RGB
// pixels at a time, in the exact 16-bit fixed-point arithmetic of the processor's packed-integer
// path (written as plain integer code: every implementation gives the same pixels). Coordinates and
// steps are signed 16.16 texels; textures are RGBA rows, shading maps RGB rows.
#pragma once
#include <cstdint>

// Sets has_mmx to 1 when the processor reports MMX (CPUID 1, EDX bit 23); never clears it.
void mmx_detect();
// Blends nearest-sampled texels (coordinates clamped to the texture) into count pixels.
void mmx_span_blend_nearest(uint8_t* dest, int32_t count, const uint8_t* texture, int32_t width, int32_t height,
                            int32_t u, int32_t v, int32_t du, int32_t dv);
// The same with bilinear sampling at texel centres.
void mmx_span_blend_bilinear(uint8_t* dest, int32_t count, const uint8_t* texture, int32_t width, int32_t height,
                             int32_t u, int32_t v, int32_t du, int32_t dv);
// Multiplies count >= 1 pixels by the map sampled bilinearly along row position v (128 = unchanged);
// the caller keeps every sample one texel inside the map's right and bottom edges.
void mmx_span_shade_bilinear(uint8_t* dest, int32_t count, const uint8_t* map, int32_t map_width, int32_t u, int32_t v,
                             int32_t du);
