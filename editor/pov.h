// pov_: the loaded track as a POV-Ray scene description, "track.pov" in the track folder: a mesh per
// distinct statue model, a union of the placed statues, a union of billboard macro calls and the
// ground as a height field of "terrain.png". The user's scene includes it and adds the rest.
#pragma once
#include <cstdint>
#include <string>

struct model;
struct vf_stream;

// Writes "track.pov" (a temporary file renamed over the old one); 1 when every byte was written.
int pov_export_track();
// The scene identifier of a file name: the base name without its extension, other characters
// than letters and digits as '_', a leading digit behind a '_'.
std::string pov_identifier(const char* name);
void pov_write_identifier(vf_stream* s, const char* name); // pov_identifier, written
void pov_write_mesh2(vf_stream* s, const model* m);        // one "mesh2" block of the first mesh
