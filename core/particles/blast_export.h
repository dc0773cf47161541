// Blast-pressure recording and export ("*EXPORT_PRESSURE"): during a
// particle-blast run the impulse of each selected external face and the
// peak of its pressure averaged over a sampling interval are recorded;
// after the run the faces are smoothed over small patches, sorted into
// classes by specific impulse and arrival time, and every class gets one
// triangular pressure pulse, written to "blast_export.inc" as a keyword deck
// of this system ("*LOAD_PRESSURE", "*CURVE", "*SET_FACE") or as a
// fixed-column card deck ("GROUP / ", "PREFA / ", "FUNCT / ").
#pragma once

#include <cstdint>
#include <string>


// Reals of a recorded face; real 1 is its normal impulse so far, which the
// particle-structure contacts add to, real 0 that impulse at the last sample.
inline constexpr int kBlastFaceReals = 10;

// Model set-up: reads the one "*EXPORT_PRESSURE" command, allocates the
// recording arrays and selects the faces. Two or more commands switch the
// export off with a warning; invalid values end the run with an input error.
void setup_blast_export();

// Whether the run records the blast pressure of selected faces.
bool blast_recording_on();

// Adds `impulse`, the normal impulse a contact gave face f (1-based) in this
// step, taken along the face's inward normal (positive pushes the face
// in), to the face's recording when the face is recorded.
void record_blast_face_impulse(std::int32_t f, double impulse);

// One sample when the sampling interval has passed since the last one: the
// interval pressure of every selected face, and its peak with the time.
void record_blast_peaks();

// After the time loop: patches, classes and pulses, written to the file.
// Nothing is written for a run that ends at time 0.
void write_blast_export();

// The class (1 .. E) of value v between lo and hi along one axis; every face
// takes class 1 when all values are equal.
std::int32_t blast_class_along(double v, double lo, double hi, std::int32_t e);
