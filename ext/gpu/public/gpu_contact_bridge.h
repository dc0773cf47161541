// Calls of the contact set-up and of the time step into the device contact
// search. Every call returns at once while no GPU solver object exists or
// the object holds no contact module. Arrays are the host arrays of the
// model pools, entry 1 at index 0.
#pragma once

#include <cstdint>
#include <vector>

#include "ext/gpu/src/bridge_records.h"

// Set-up: the polygon and contact records (before gpu_solver_setup, which
// builds the modules on the contact device). face_nodes holds 16 nodes per
// boundary face (1-based, 0 after the last); it is copied.
void gpu_init_polygons(const PolygonInitParam& record, const std::vector<std::int32_t>& face_nodes);
void gpu_init_contact(const ContactInitParam& record);
// True when the solver object holds a contact module.
bool gpu_contact_exists();

// First contact phase of a step: node coordinates to the device, point
// positions, normals and heights, the search tolerance; travel is the
// closing distance of the step, search_due 1 when this step renews the
// candidate lists. The face normals (norm, 4 per face), face heights
// (slide) and point positions (current_xc; previous_xc at the first step)
// come back to the host arrays by the time gpu_contact_wait returns.
// Clears the first 3 N words of force and the downloaded slots of dist.
void gpu_contact_begin(float* force, float* dist, float* norm, float* slide, const double* node_velo,
                       double* current_xc, double* previous_xc, double* rdat, const double* node_coord, double& travel,
                       int search_request, int& search_due, double vmax, double time_step);
// Search phase: broad phase when due, fine search, downloads of the contact
// faces (coll, polygon number + 1 per slot, slot-major) and their data
// (gauss, four floats per slot); slots receives the slots downloaded.
void gpu_contact_search(std::int32_t* coll, float* gauss, std::int32_t* active, std::int32_t* nactive,
                        const double* node_coord, float* crv, float* pene, float* norm, std::int32_t* element,
                        std::int32_t& slots, int search_request, double time_step, double time);
// Returns once the step's downloads are in host memory.
void gpu_contact_wait();
// Hands changed polygon flags (and their corners, edges, face coordinates)
// to the device; unchanged flags send nothing.
void gpu_set_polygons(const std::int32_t* active, const std::int32_t* conn, const std::int32_t* edge,
                      const float* parloc);
