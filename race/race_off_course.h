// Whether a rider has left the course, judged by its overdue timing gate.
#pragma once
#include <cstdint>

struct bike;

// 1 when the rider's next timing gate is overdue compared with a rider ahead, else 0; no side effects.
int32_t race_rider_off_course(const bike* b);
