// Downloads of element state from the GPUs for the output side.
//
// While element processing runs on the GPUs the host copies of the element
// arrays in the pools go stale; before the result output or the histories
// read them, these calls copy the quantities back. Every call does nothing
// while no GPU solver object exists (a CPU run), so callers may call them
// unconditionally where the output asks for them.
//
// Element types are the solid codes 1 .. 9 (tetl, hexl, tetq, hexq, tetc,
// hexc, pril, priq, pric); a type without elements is skipped. Host arrays
// are the pool arrays, element 1 at index 0.
#pragma once

#include <cstdint>

#include "ext/gpu/src/element_quantities.h"

// Number of GPUs in use; 0 for a run on the CPU alone.
int gpu_count();
// True while element processing (strains, stresses, histories, energies)
// runs on the GPUs, so the host element state is stale until downloaded.
bool gpu_element_processing();

// ------------------------------------------------------- bridge primitives

// Downloads one quantity of all elements of a type from every device into
// the host array and waits.
void gpu_get_element_field_d(int type, int kind, double* host);
void gpu_get_element_field_f(int type, int kind, float* host);
// Uploads one quantity of all elements of a type from the host array to
// every device (the per-point energies) and waits.
void gpu_set_element_field_f(int type, int kind, const float* host);
// Copies one element's per-point values from the device that holds it:
// kinds 6 and 7 give six values per point, kind 11 one value per point.
void gpu_get_element_values(int type, int kind, int element, double* dest);

// ------------------------------------------------------- output downloads

// Element state before a global output (mode 0) or, with the kinematic
// tensors and the stiffness-damping stresses as well, before a restart dump
// (mode 1). Types in the order tetl,
// hexl, pril, tetq, hexq, priq, tetc, hexc, pric; all downloads of one type
// before the next type.
void gpu_copy_back_element_state(int mode);
// The deformation gradients alone (material directions, sections,
// J-integrals); nothing unless element processing runs on the GPUs.
void gpu_fetch_deformation_gradients();
// What the next ASCII history output reads: with element processing on the
// GPUs the stresses, then the history variables; then always the rotations,
// then the strains; quantity by quantity over the types in type order.
void gpu_fetch_history_fields();
// The integration-point internal energies of every type (the energy and part
// histories sum them); nothing unless element processing runs on the GPUs.
void gpu_fetch_point_energies();
// The integration-point internal energies of every type back to the devices
// (after eroded elements handed theirs to particles); nothing unless element
// processing runs on the GPUs.
void gpu_send_point_energies();
// The element energies summed into real 12 of the part records: download of
// every type's element energies, then clear_part_energies and one
// add_element_energies_to_parts per type. Nothing unless element processing
// runs on the GPUs.
void sum_part_energies_gpu();

// Real 12 of every part record (100 reals each) set to 0.
void clear_part_energies(double* part_rdata, int part_count);
// Adds the energy of each of the `count` elements (single precision) to real
// 12 of its part's record (parts from 1; an element without part is skipped).
void add_element_energies_to_parts(const float* energies, const std::int32_t* pid, double* part_rdata,
                                   int count);
