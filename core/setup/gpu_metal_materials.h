// The set-up checks of the metal-family materials whose stresses the
// devices update (metal, HSS, Zerilli-Armstrong, forming with R-values,
// visco-plastic, creep, TRIP): every curve their device kernels read must
// be a table of at least two points with abscissae that do not decrease,
// the curves the device always reads must be given, and their parameters
// must be ones the device update handles.
#pragma once

#include <string>

// With the stresses on the devices: the material set-up's switch (a
// function-defined yield curve, a void strain and the like) and a metal or
// HSS material with damage code 12 or 13 (criteria the device kernels of
// these two models are not compiled for) keep the whole stress update on
// the host, which the report says; then the input errors above, each naming
// the material; the run ends after them.
void check_gpu_metal_materials();

// "material 2 (Tarnvel)": the user ID and the command name of material m
// (internal number from 1).
std::string gpu_material_label(int m);
