// Line recording and learning: human riders' paths are sampled into two recording buffers (one per
// segment parity) and committed to the line store at clean segment-splitting crossings; robots charge
// tests and failures to the lines they followed. The buffers are line_records, their spoiled bits
// line_record_flags.
#pragma once
#include <cstdint>

struct bike;
struct line_slot;

// Every 32nd race tick: the frame's position, speed (negative when neither wheel touches) and lean
// into the buffer of the segment being ridden. Humans only (personality 0).
void autopilot_line_sample(bike* b);
// Stopped riders become incidents more than 2 s after the gate drop; a robot's incident charges a
// failure to its followed lines (once per gate).
void autopilot_incident_step(bike* b);
// Marks the buffer of segment as spoiled.
void autopilot_spoil_segment(bike* b, int32_t segment);
// At splitting crossing m (its tick stored, k = offset from the gates passed before): robots test,
// humans commit (k = 0) or drop both buffers (gates skipped).
void autopilot_gate_lines(bike* b, int32_t m, int32_t k);
// The rider was moved without riding there (reset, re-seat, demo seek): both buffers emptied and
// spoiled, so no committed line spans the jump.
void autopilot_line_teleport(bike* b);
// The used slot of stored segment seg whose id is id; null for id 0, no store or no such slot.
line_slot* autopilot_line_by_id(int32_t seg, int32_t id);
