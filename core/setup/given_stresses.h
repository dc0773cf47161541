// The stress an "*INITIAL_STATE" record, an "*INITIAL_STRESS_FUNCTION"
// command or an "*INITIAL_STRESS_NODE" command gives an integration point
// is the point's stress at time 0.
//
// Most material models do not carry the whole stress from step to step:
// they take the pressure, some the whole stress, from the total strain, and
// an equation of state takes the pressure from the volume ratio. A stress
// written into the point would be replaced by the model's first update. So
// once the material states are set up, every such point gets the strain for
// which its model's own first update gives the given stress back; linear
// hexahedra and prisms, whose strain trace follows the element's volume
// ratio, get it as initial volumes of their points; a point whose pressure
// comes from an equation of state gets the initial volume whose volume
// ratio gives the pressure. Strains and initial volumes are stored state,
// so restart dumps and exported states keep them. A part of the stress that
// the model takes from the deformation or from other state, so that no
// strain can give it, is reported with a warning naming the command, its
// line and the material.
#pragma once

// Notes the stress s (6 values) that record `record` of command `code`
// (line `line` within it; 0: its first line) gave point `point` (from 1) of
// solid element e of the type, for the fit below; a later note of the same
// point replaces it.
void give_initial_stress(int type, int e, int point, const double* s, int code, int record, int line = 0);

// Sets the stress s of the point and notes it for the fit: for
// "*MAT_METAL" also the elastic volumetric strain of its pressure, for
// "*MAT_ELASTIC" the elastic strain, the initial volume and the internal
// energy of the whole stress.
void set_given_point_stress(int type, int e, int point, const double* s, int code, int record, int line = 0);

// Fits the strains and initial volumes of the points given a non-zero stress by "*INITIAL_STATE"
// records (the last record of a point holds) or by give_initial_stress
// (which holds over the records), and restores their stresses. A stress of
// "*INITIAL_STRESS_NODE" that the element's model can not hold (no stress
// state, or a part of it that no strain gives) is an input error naming
// the command line, the part and the material; the other commands warn.
// The elastic energy of the changed elements stays booked as given: the
// part's cumulative internal energy takes the change of their elastic energy
// off, so the internal energy at time 0 remains the energy given.
void hold_given_initial_stresses();
