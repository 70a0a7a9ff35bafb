// Weak stand-in for the game shell's terrain pointer, so these tests link before the shell defines
// it; the shell's own definition replaces it once linked.
#include "world/ter.h"

__attribute__((weak)) terrain* current_terrain = &ter_record;
