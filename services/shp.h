// shp_: collision shapes, sets of spheres read from ".shp" text files into a cache kept for the whole
// run; every owner works on its own copy and releases it with a single free().
#pragma once
#include <cstdint>

struct shape_sphere {
    float x, y, z;  // centre in the owner's body frame, feet (world space in a copy
                    // once the contact code has moved it)
    float radius;   // feet
    float friction; // friction coefficient of its contacts
    float spring;   // contact stiffness against another sphere
    float damping;  // contact damping against another sphere
};

// One allocation: this header, then count spheres, then the name.
struct shape {
    char* name;    // the path it was loaded under, exactly as passed
    int32_t count; // spheres, 0 or more
    shape_sphere* spheres;
    shape* cached; // in a copy: the cached shape; in the cached shape: null
    float radius;  // largest centre distance + sphere radius about the origin; 0 if empty
};

// The cached shape of path (exact, case-sensitive match), read on a miss; null when the file cannot
// be opened or is not a valid shape (nothing is cached then, so a later call reads it again).
shape* shp_load(const char* path);
// A new private copy of the cached shape of path, its cached pointing at that shape; null when
// shp_load gives null. The caller frees it with free().
shape* shp_instance(const char* path);
// The path the shape was loaded under.
const char* shp_name(const shape* s);
// The bounding radius about the owner's origin.
float shp_radius(const shape* s);
