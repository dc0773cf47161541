// Stages of the time step whose features the solver does not have yet.
//
// The time loop calls every stage of its fixed order from the start; a stage
// whose feature does not exist calls its routine here, which does no work
// (the feature's counts are zero, so there is nothing to do). A feature that
// is built later replaces the routine's body or moves the routine next to
// its own code and deletes it here, without touching the loop.
#pragma once

// Contact: the contact set-up (host or GPU), the active
// flags, the worker threads around the element stages, analytic-geometry
// contact, initial-penetration reports and the face orientation check after
// a surface rebuild.
void contact_setup_cpu();
void contact_setup_gpu();
void clear_contact_active();
void start_contact_threads(int legacy_count, int contact_count);
void join_contact_threads(int legacy_count, int contact_count);
void analytic_geometry_contact();
void report_initial_penetrations();
void check_contact_face_orientation();

// Thermal: heat conduction and heat transfer across contact.
void heat_conduction_step();
void thermal_contact_step();

// Specimen tests, trim lines, fragment output.
void specimen_test_step();
void trim_lines_step();
void fragment_output_step();

// Connectors and tied interfaces.
void rigid_joints_step();
void spr_connectors_step();
void dampers_step();
void glue_lines_step();
void glue_surfaces_step();
void spot_welds_step();

// Discrete particles and powder burn (the blast export is
// core/particles/blast_export.h).
void powder_burn_step(int phase);
void particle_blast_step();


// The extended sensors.
void sensor_extended_step();

// Embedded interpreter shut-down and the release of the material library at
// the end of the run.
void python_shutdown();
void matlib_unload();
