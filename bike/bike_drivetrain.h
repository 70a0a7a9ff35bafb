// bike_drivetrain: automatic shifting, the engine's torque, the clutch spring between engine and rear
// axle, the engine speed, and the two brakes with their anti-lock and stoppie aids.
#pragma once

struct bike;

float bike_engine_rpm(const bike* b); // engine_speed x 30 / pi
// Torque of the engine at its speed and throttle from the row's two tables, the wheelie cut applied.
float bike_engine_torque(const bike* b);
// One tick of the drive train and the brakes (joint motors and torques for the next world step).
void bike_drivetrain_step(bike* b);
