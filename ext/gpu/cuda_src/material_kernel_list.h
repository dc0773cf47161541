// The device material models: one line per model, MATERIAL_KERNEL(code,
// driver, traits) with the stored material type code, the driver run_mat_*
// and the traits function mat_*_traits (declared in the model's
// kernel_mat_<model>.h, which is included below the list). Every line
// makes the model's code eligible for the device stress update.
MATERIAL_KERNEL(1, run_mat_elastic, mat_elastic_traits)
MATERIAL_KERNEL(2, run_mat_jc, mat_za_traits)
MATERIAL_KERNEL(7, run_mat_granular, mat_granular_cap_traits)
MATERIAL_KERNEL(27, run_mat_granular_cap, mat_granular_cap_traits)
MATERIAL_KERNEL(42, run_mat_hoek_brown, mat_granular_cap_traits)
MATERIAL_KERNEL(51, run_mat_concrete, mat_hjc_concrete_traits)
MATERIAL_KERNEL(34, run_mat_concrete_legacy, mat_hjc_concrete_traits)
MATERIAL_KERNEL(21, run_mat_hjc_concrete, mat_hjc_concrete_traits)
MATERIAL_KERNEL(20, run_mat_jh_ceramic, mat_hjc_concrete_traits)
MATERIAL_KERNEL(31, run_mat_ceramic, mat_hjc_concrete_traits)
MATERIAL_KERNEL(47, run_mat_glass, mat_hjc_concrete_traits)
MATERIAL_KERNEL(53, run_mat_mmc, mat_hjc_concrete_traits)
MATERIAL_KERNEL(46, run_mat_lee_tarver, mat_hjc_concrete_traits)
MATERIAL_KERNEL(9, run_mat_orthotropic, mat_orthotropic_traits)
MATERIAL_KERNEL(26, run_mat_multilayer_orthotropic, mat_multilayer_orthotropic_traits)
MATERIAL_KERNEL(35, run_mat_cable, mat_cable_traits)
MATERIAL_KERNEL(43, run_mat_hybrix, mat_hybrix_traits)
MATERIAL_KERNEL(44, run_mat_fabric, mat_fabric_traits)
MATERIAL_KERNEL(22, run_mat_foam, mat_foam_traits)
MATERIAL_KERNEL(28, run_mat_mooney_rivlin, mat_mooney_rivlin_traits)
MATERIAL_KERNEL(30, run_mat_tissue_dispersed, mat_tissue_dispersed_traits)
MATERIAL_KERNEL(40, run_mat_bergstrom_boyce, mat_bergstrom_boyce_traits)
MATERIAL_KERNEL(45, run_mat_viscous_foam, mat_viscous_foam_traits)
