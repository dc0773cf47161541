// The device material models: one line per model, MATERIAL_KERNEL(code,
// driver, traits) with the stored material type code, the driver run_mat_*
// and the traits function mat_*_traits (declared in the model's
// kernel_mat_<model>.h, which is included below the list). Every line
// makes the model's code eligible for the device stress update.
MATERIAL_KERNEL(1, run_mat_elastic, mat_elastic_traits)
MATERIAL_KERNEL(2, run_mat_jc, mat_za_traits)
MATERIAL_KERNEL(3, run_mat_metal, mat_metal_traits)
MATERIAL_KERNEL(41, run_mat_za, mat_za_traits)
MATERIAL_KERNEL(29, run_mat_jc_field, mat_jc_field_traits)
MATERIAL_KERNEL(50, run_mat_hss, mat_hss_traits)
MATERIAL_KERNEL(32, run_mat_visco_plastic, mat_visco_plastic_traits)
MATERIAL_KERNEL(24, run_mat_creep, mat_visco_plastic_traits)
MATERIAL_KERNEL(33, run_mat_forming_r, mat_forming_r_traits)
MATERIAL_KERNEL(48, run_mat_trip, mat_trip_traits)
