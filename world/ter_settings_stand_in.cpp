// not built yet: the game shell's settings that the terrain loader reads (debug_level, ground_detail,
// ground_texture_size). These weak definitions hold their defaults until the shell defines them; the
// shell's own definitions replace them once linked.
#include <cstdint>

__attribute__((weak)) int32_t debug_level = 0;
__attribute__((weak)) float ground_detail = 0.125f / 50;   // "Ground Geometric Detail" 50
__attribute__((weak)) int32_t ground_texture_size = 128;   // "Ground Texture Resolution" 128x128
